// One font system for all core tests: loading it is the expensive part.
#pragma once

#include "glyphs/font_system.h"

namespace vorlet::testing_support {

const FontSystem& shared_fonts();

}  // namespace vorlet::testing_support
