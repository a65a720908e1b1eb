// UTF-8 from text held as fixed-width code points (1-, 2- or 4-byte units): whole, for readers
// of UTF-8, or with legacy codes left out and noted, the transcoding half of reading legacy text
// straight from a str's units.
#pragma once

#include <cstddef>

namespace vorlet {

// Bytes past the UTF-8 that encode_legacy and encode_utf8 may write: it stores whole vectors, and
// what lies past the end is overwritten by whatever is written next.
inline constexpr std::size_t kEncodeSlack = 64;

// A code met on the way: its code character, and how many bytes were written before it.
struct LegacyCode {
    std::size_t at;
    char32_t code;
};

struct EncodedLegacy {
    std::size_t read;     // units
    std::size_t written;  // bytes
    std::size_t codes;    // noted
    bool surrogate;       // among the units read (whose UTF-8 is then not meant)
};

// Writes the UTF-8 of in[from, n) at `out`, leaving out each code (a "§" and the unit after it,
// read as Vorlet::parse reads them: from the unit after a code on) and noting it in `codes`; a
// trailing lone "§" stays in the text. Stops at the end or after `room` (at least 1) codes.
// `out` needs room for the UTF-8 and kEncodeSlack bytes more. A surrogate is reported, so that
// the caller needs no pass of its own to refuse one. `Unit` is std::uint8_t, char16_t or
// char32_t.
template <class Unit>
EncodedLegacy encode_legacy(const Unit* in, std::size_t from, std::size_t n, char* out,
                            LegacyCode* codes, std::size_t room);

struct EncodedUtf8 {
    std::size_t written;  // bytes
    bool surrogate;       // among the units (whose UTF-8 is then not meant)
};

// Writes the UTF-8 of in[0, n) at `out`, every unit as it is. `out` needs room for the UTF-8
// (at most detail::utf8_room<Unit>(n), units/unit_ascii.h) and kEncodeSlack bytes more. A
// surrogate is reported, as by encode_legacy.
template <class Unit>
EncodedUtf8 encode_utf8(const Unit* in, std::size_t n, char* out);

}  // namespace vorlet
