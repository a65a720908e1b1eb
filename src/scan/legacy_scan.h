// The scan of legacy text that finds what lies between "§" codes: the one home of the rule that a
// code is "§" and the character after it. Stripping, counting and measuring all go through it.
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet {
namespace detail {

// "§" is U+00A7, two bytes in UTF-8. 0xC2 is never a continuation byte, so every
// occurrence of the pair is the character itself.
inline constexpr char section_lead = '\xC2';
inline constexpr char section_trail = '\xA7';
inline constexpr std::size_t section_len = 2;
inline constexpr std::size_t npos = std::string_view::npos;

// Index of the first "§" at or after `from`, or npos. Gaps between codes are short in chat, so
// the search is inline, sixteen bytes at a time, rather than a call per gap.
inline std::size_t find_section(std::string_view s, std::size_t from) {
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = begin + from;
#if defined(__SSE2__)
    const __m128i lead = _mm_set1_epi8(section_lead);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lead)));
        for (; mask != 0; mask &= mask - 1) {
            const char* q = p + __builtin_ctz(mask);
            if (q + 1 < end && q[1] == section_trail) return static_cast<std::size_t>(q - begin);
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == section_lead && p + 1 < end && p[1] == section_trail) {
            return static_cast<std::size_t>(p - begin);
        }
    }
    return npos;
}

// UTF-8 text for the scan: "§" is two bytes, the code character one scalar value of any length.
struct Utf8Text {
    using View = std::string_view;
    static constexpr std::size_t section_len = detail::section_len;
    static std::size_t find(View s, std::size_t from) { return find_section(s, from); }
    static std::size_t char_len(View s, std::size_t i) { return utf8::decode(s, i).len; }
    static View slice(View s, std::size_t from, std::size_t len = npos) {
        return s.substr(from, len);
    }
};

// The one scan behind stripping, counting and measuring: calls keep(run) for every run of text
// between codes, in order. A trailing lone "§" ends the scan and is not kept. `Text` says how to
// find "§" in its form of text and how long the code character after it is.
template <class Text, class Keep>
void visible_runs(typename Text::View s, Keep&& keep) {
    std::size_t start = 0;
    for (std::size_t pos; (pos = Text::find(s, start)) != npos;) {
        keep(Text::slice(s, start, pos - start));
        const std::size_t code = pos + Text::section_len;
        if (code == s.size()) return;
        start = code + Text::char_len(s, code);
    }
    keep(Text::slice(s, start));
}

}  // namespace detail

// Calls keep(run) for every run of UTF-8 text between codes: what strip_codes keeps, in order.
template <class Keep>
void for_each_visible_run(std::string_view text, Keep&& keep) {
    detail::visible_runs<detail::Utf8Text>(text, keep);
}

}  // namespace vorlet
