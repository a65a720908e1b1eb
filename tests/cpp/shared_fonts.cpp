/*
 * Builds one FontSystem on the first call and lends it to later callers by const reference.
 */
#include "shared_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

namespace vorlet::testing_support {

const FontSystem& shared_fonts() {
    static const FontSystem system = [] {
        auto created = FontSystem::create();
        if (auto* error = std::get_if<FontLoadError>(&created)) {
            // Recorded before the abort, which would otherwise end the run without the reason.
            ADD_FAILURE() << error->message;
            std::abort();
        }
        return std::move(std::get<FontSystem>(created));
    }();
    return system;
}

}  // namespace vorlet::testing_support
