// UTF-8 text as fixed-width code points (one 1-, 2- or 4-byte unit per scalar value, as
// interpreters keep strings): measured first, so that a string of its final length and kind can
// be made, then written straight into it, with no UTF-8 result for the interpreter to decode.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/utf8.h"

namespace vorlet::units {

// The narrowest bound of a unit that holds `cp`: 0x7F, 0xFF, 0xFFFF or 0x10FFFF.
constexpr char32_t width_bound(char32_t cp) {
    return cp < 0x80 ? 0x7F : cp < 0x100 ? 0xFF : cp < 0x10000 ? 0xFFFF : 0x10FFFF;
}

// How many units a text takes, and the bound of the widest of them.
struct Extent {
    std::size_t units = 0;
    char32_t max_char = 0x7F;

    void add(const Extent& other) {
        units += other.units;
        if (other.max_char > max_char) max_char = other.max_char;
    }
};

// The extent of valid UTF-8 of `bytes` bytes, `continuation` of them continuation bytes, whose
// largest byte is `widest`: leads C2 and C3 start U+0080..U+00FF, C4 to EF the rest of the BMP,
// F0 and up the others.
constexpr Extent utf8_extent(std::size_t bytes, std::size_t continuation, unsigned char widest) {
    const char32_t max_char = widest >= 0xF0   ? 0x10FFFF
                              : widest >= 0xC4 ? 0xFFFF
                              : widest >= 0x80 ? 0xFF
                                               : 0x7F;
    return Extent{bytes - continuation, max_char};
}

// One unit per byte that is not a continuation byte; the widest from the largest byte. Exact
// for valid UTF-8 (all text from Python is); put_utf8 writes as many units.
Extent measure_utf8(std::string_view s);

namespace detail {

// Eight bytes of a word, in memory order, as eight units.
template <class Unit>
inline void put_word(Unit* out, std::uint64_t word) {
    if constexpr (sizeof(Unit) == 1) {
        std::memcpy(out, &word, 8);
    } else {
        for (int k = 0; k < 8; ++k) out[k] = static_cast<Unit>((word >> (8 * k)) & 0xFF);
    }
}

}  // namespace detail

// Writes UTF-8 text as units from `out` and returns their end; `Unit` must hold measure_utf8's
// max_char of the text. Where the room (to `room_end`) and the text's buffer (readable to
// `readable_end`) allow, it reads eight bytes and writes eight units at a time, beyond what it
// keeps: the units past the kept ones are to be written again later, so every unit of the room
// must be written in the end (measure first, then write exactly that). Malformed bytes are
// written as U+FFFD where they start a character and dropped where they continue one, so that
// the count stays measure_utf8's; such text has no faithful form in units (nor in a str) and
// only has to be safe.
template <class Unit>
inline Unit* put_utf8(std::string_view s, const unsigned char* readable_end, Unit* out,
                      Unit* room_end) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = in + s.size();
    while (in != end) {
        if (std::endian::native == std::endian::little && readable_end - in >= 8 &&
            room_end - out >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in, 8);
            const std::uint64_t high = word & 0x8080808080808080u;
            detail::put_word(out, word);
            const auto ascii =
                std::min<std::ptrdiff_t>(high == 0 ? 8 : std::countr_zero(high) / 8, end - in);
            out += ascii;
            in += ascii;
            if (in == end || *in < 0x80) continue;
        } else if (*in < 0x80) {
            *out++ = *in++;
            continue;
        }
        const auto left = static_cast<std::size_t>(end - in);
        const utf8::Decoded d =
            utf8::decode(std::string_view(reinterpret_cast<const char*>(in), left), 0);
        if (d.len > 1 || !utf8::is_continuation(*in)) *out++ = static_cast<Unit>(d.cp);
        in += d.len;
    }
    return out;
}

// Writes units into a string of known length: single code points, and text decoded from UTF-8
// by put_utf8, with its rule: measure first, then write exactly that.
template <class Unit>
class UnitWriter {
  public:
    // `out` has room for `room` units; every text given to put_utf8 lies within `buffer`, which
    // may be read to its end.
    UnitWriter(Unit* out, std::size_t room, std::string_view buffer)
        : out_(out),
          room_end_(out + room),
          buffer_end_(reinterpret_cast<const unsigned char*>(buffer.data()) + buffer.size()) {}

    Unit* end() const { return out_; }

    void put(char32_t cp) { *out_++ = static_cast<Unit>(cp); }

    void put_utf8(std::string_view s) { out_ = units::put_utf8(s, buffer_end_, out_, room_end_); }

  private:
    Unit* out_;
    Unit* const room_end_;
    const unsigned char* const buffer_end_;
};

}  // namespace vorlet::units
