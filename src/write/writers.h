// Writers of a Vorlet for other tools: lossless legacy text, HTML, terminal escapes and
// MiniMessage tags, and the MiniMessage reader that the last one round-trips with. Each takes
// the spans as they are and never fails; the result is a new UTF-8 string (to_legacy's can also
// be written as fixed-width units).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/text.h"
#include "units/utf8_to_units.h"

namespace vorlet {

// Legacy text that reads back to the same spans (read_legacy with the same code character),
// hex colours included, whenever no span's text holds a "§". `code_char` is the code character
// ("§" U+00A7 or "&"; any other is written as given). Codes are written only where the style
// changes; the rules are in legacy_writer.cpp. With "&", an "&" of the text is carried (the
// look is written again after one that would read as a code). A "§" cannot be: the form has no
// escape, and the reader takes it and the next character for a code in either mode, so it is
// copied as is.
std::string to_legacy(const Vorlet& text, char32_t code_char);
// The index of the first span whose text to_legacy cannot carry (it holds a "§"), if any.
std::optional<std::size_t> first_uncarried_span(const Vorlet& text);
// The same text as fixed-width code points (see unit_text.h): measure_legacy gives its length
// and widest unit, and write_legacy fills `out`, `units` long, which must be that length, with
// them (`Unit` is std::uint8_t, char16_t or char32_t, wide enough for max_char). The units
// are to_legacy's text when the span texts are valid UTF-8, as all from Python are.
units::Extent measure_legacy(const Vorlet& text, char32_t code_char);
template <class Unit>
void write_legacy(const Vorlet& text, char32_t code_char, Unit* out, std::size_t units);

// An HTML fragment, one <span> per non-empty span, safe to insert anywhere in a page: the text
// is escaped (& < > " '), newlines become <br>, control characters other than tab and newline
// and the bidi controls (U+202A-202E, U+2066-2069) are dropped and malformed UTF-8 becomes
// U+FFFD. With `classes`, named colours and the
// decorations are class names of html_stylesheet(); RGB colours are always inline.
// Obfuscated spans carry the class "vorlet-obfuscated" and a data-obfuscated attribute.
std::string to_html(const Vorlet& text, bool classes);
// The stylesheet of the class names to_html uses.
std::string_view html_stylesheet();

enum class AnsiColors {
    truecolor,   // 24-bit SGR colours
    palette256,  // the nearest of the 240 colours of the xterm cube and grey ramp
    named16,     // the nearest of the sixteen named colours, as the sixteen standard SGR colours
    none,        // no colours; decorations are still written
};
// Text with SGR escapes: colour, bold, italic, underline and strikethrough (obfuscated has no
// terminal attribute and is not shown). Only the attributes that change are written between
// spans, and a reset ends the text when anything is still set. Control characters other than
// tab and newline are dropped, so the text cannot send its own escapes to the terminal, and so
// are the bidi controls (U+202A-202E, U+2066-2069), so it cannot reorder what follows it.
std::string to_ansi(const Vorlet& text, AnsiColors colors);
// The colour choices of to_ansi: Euclidean distance in RGB, ties to the lower index.
int nearest_palette256(Rgb color);
NamedColor nearest_named(Rgb color);

// MiniMessage tags: colours as <red> or <#ff8800>, decorations by their full names, opened
// only where the style changes and closed (or <reset>) where it no longer holds; "<" and "\"
// in the text are escaped with "\".
std::string to_minimessage(const Vorlet& text);
// Reads MiniMessage leniently; never fails. The tags understood and the rules are in
// minimessage.cpp. Neighbours of equal colour and style are merged and no span is empty.
Vorlet read_minimessage(std::string_view text);

}  // namespace vorlet
