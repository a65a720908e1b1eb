// What the writers share: the one way they read a span's text, and the cleaning of text meant
// for a display (a page or a terminal).
#pragma once

#include <string>
#include <string_view>

#include "model/text.h"
#include "scan/utf8.h"

namespace vorlet::writer {

// Every writer here reads span text through this (and read_minimessage makes spans only through
// its emit), so that a change in how a Vorlet holds its text is made in one place.
inline std::string_view span_text(const Vorlet&, const SpanView& span) {
    return span.text;
}

// "#rrggbb" in lower case, the colour form every writer here uses.
inline constexpr std::size_t kHexSize = 7;
inline constexpr std::string_view kHexDigits = "0123456789abcdef";
inline void append_hex(std::string& out, Rgb rgb) {
    out.push_back('#');
    for (std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
        out.push_back(kHexDigits[channel >> 4]);
        out.push_back(kHexDigits[channel & 15]);
    }
}

// The bidirectional embeddings, overrides and isolates (U+202A-202E, U+2066-2069): each holds
// until its closing one or the paragraph's end, so one left open in a span reorders whatever a
// page or a terminal shows after it ("admin", U+202E and "gnp.exe" show as "adminexe.png").
inline bool is_bidi_control(char32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Tab and newline lay text out; every other C0 control, DEL and the C1 controls (0x9B is a
// terminal's one-byte CSI) would only reach a display as a means of escaping it, and the bidi
// controls as a means of disguising it. All are dropped: the writers for displays show text,
// and the writers of data (JSON, MiniMessage, legacy) keep them.
inline bool dropped_on_display(char32_t cp) {
    return (utf8::is_control(cp) && cp != '\n' && cp != '\t') || is_bidi_control(cp);
}

// Walks text for a display: `keep(run)` receives runs to copy unchanged, `special(c)` each
// ASCII character for which `is_special(c)` holds. Dropped controls vanish and malformed UTF-8
// comes out as U+FFFD, so the result is always valid UTF-8.
template <class IsSpecial, class Keep, class Special>
void for_each_display_piece(std::string_view s, IsSpecial&& is_special, Keep&& keep,
                            Special&& special) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::size_t start = 0, i = 0;
    auto flush = [&] {
        if (i > start) keep(s.substr(start, i - start));
    };
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (dropped_on_display(b) || is_special(static_cast<char>(b))) {
                flush();
                if (!dropped_on_display(b)) special(static_cast<char>(b));
                start = ++i;
            } else {
                ++i;
            }
            continue;
        }
        const utf8::Decoded d = utf8::decode(s, i);
        const bool malformed = d.cp == utf8::replacement && s.substr(i, d.len) != replacement;
        if (malformed || dropped_on_display(d.cp)) {
            flush();
            if (malformed) keep(replacement);
            start = i += d.len;
        } else {
            i += d.len;
        }
    }
    flush();
}

}  // namespace vorlet::writer
