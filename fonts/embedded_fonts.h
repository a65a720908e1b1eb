/*
 * Hands out the built-in font faces as non-owning byte ranges.
 */
#pragma once
#include <cstddef>
namespace vorlet::fonts {
struct Blob { const unsigned char* data; std::size_t size; };
Blob regular();
Blob bold();
Blob italic();
Blob bold_italic();
}
