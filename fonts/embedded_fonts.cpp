/*
 * Turns the start and end symbols of each linked-in font face into a Blob that points at the bytes
 * without copying them.
 */
#include "embedded_fonts.h"

// Bounds of the faces that embedded_fonts.S includes.
extern "C" {
// Declared as arrays so that the symbol's address is the pointer; a pointer declaration would read
// font bytes as an address.
extern const unsigned char vorlet_font_regular_start[], vorlet_font_regular_end[];
extern const unsigned char vorlet_font_bold_start[], vorlet_font_bold_end[];
extern const unsigned char vorlet_font_italic_start[], vorlet_font_italic_end[];
extern const unsigned char vorlet_font_bold_italic_start[], vorlet_font_bold_italic_end[];
}

namespace vorlet::fonts {
namespace {
Blob span(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

Blob regular() { return span(vorlet_font_regular_start, vorlet_font_regular_end); }
Blob bold() { return span(vorlet_font_bold_start, vorlet_font_bold_end); }
Blob italic() { return span(vorlet_font_italic_start, vorlet_font_italic_end); }
Blob bold_italic() { return span(vorlet_font_bold_italic_start, vorlet_font_bold_italic_end); }
}  // namespace vorlet::fonts
