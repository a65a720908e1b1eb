// An Arrow array of strings or bytes as its producer laid it out, read in place: the checks that
// keep every read inside the buffers, and the rows.
//
// Three layouts hold the rows. Offsets ("u", "z": 32-bit; "U", "Z": 64-bit): row i is the bytes
// from offsets[i] to offsets[i + 1] of one data buffer, whose length is by definition the last
// offset, so offsets that never decrease from a non-negative first keep every row inside it.
// Views ("vu", "vz"): each row is 16 bytes, its length and either the bytes themselves (up to 12)
// or a data buffer's index and an offset into it; the buffers' lengths come with the array, so
// every view is checked against its buffer before it is read.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "columns/arrow_c.h"

namespace vorlet::columns {

enum class TextLayout : std::uint8_t { offsets32, offsets64, views };

struct TextType {
    TextLayout layout;
    bool binary;  // bytes rather than UTF-8

    friend bool operator==(const TextType&, const TextType&) = default;
};

// The type of a format string the columns read; nullopt for every other.
std::optional<TextType> text_type(std::string_view format);

class TextArray {
  public:
    // The array's shape checked against its type: buffer count and pointers, length and offset.
    // A message saying what is wrong otherwise. The array must stay alive while this is used.
    static std::variant<TextArray, std::string> view(const ArrowArray& array, TextType type);

    std::int64_t length() const { return length_; }
    TextType type() const { return type_; }

    bool is_null(std::int64_t i) const {
        if (validity_ == nullptr) return false;
        const std::uint64_t bit = static_cast<std::uint64_t>(offset_ + i);
        return ((validity_[bit >> 3] >> (bit & 7)) & 1) == 0;
    }

    // The first row of [begin, end) that reaches outside the buffers, or -1 when none does;
    // no row may be read before its range was checked. Null rows' views are not looked at.
    std::int64_t first_outside(std::int64_t begin, std::int64_t end) const;

    // Row i's bytes, once checked.
    std::string_view row(std::int64_t i) const {
        const std::int64_t at = offset_ + i;
        switch (type_.layout) {
            case TextLayout::offsets32: {
                const auto* o = static_cast<const std::int32_t*>(offsets_);
                return {data_ + o[at], static_cast<std::size_t>(o[at + 1] - o[at])};
            }
            case TextLayout::offsets64: {
                const auto* o = static_cast<const std::int64_t*>(offsets_);
                return {data_ + o[at], static_cast<std::size_t>(o[at + 1] - o[at])};
            }
            default:
                return view_row(at);
        }
    }

    // About how many bytes rows [begin, end) hold, for sizing what is made of them; read from
    // unchecked offsets, so only a hint.
    std::uint64_t bytes_hint(std::int64_t begin, std::int64_t end) const;

  private:
    // A view as laid out: the length, then 12 bytes of text, or 4 of prefix, the buffer's
    // index and the offset in it.
    struct View {
        std::int32_t length;
        std::int32_t prefix;
        std::int32_t buffer;
        std::int32_t offset;
    };
    static constexpr std::int32_t kInline = 12;

    View view_at(std::int64_t at) const {
        View v;
        std::memcpy(&v, static_cast<const char*>(offsets_) + 16 * at, sizeof v);
        return v;
    }
    std::string_view view_row(std::int64_t at) const {
        const View v = view_at(at);
        const auto n = static_cast<std::size_t>(v.length);
        if (v.length <= kInline) return {static_cast<const char*>(offsets_) + 16 * at + 4, n};
        return {static_cast<const char*>(buffers_[2 + v.buffer]) + v.offset, n};
    }
    template <class Offset>
    std::int64_t first_outside_offsets(std::int64_t begin, std::int64_t end) const;
    std::int64_t first_outside_views(std::int64_t begin, std::int64_t end) const;

    TextType type_{};
    std::int64_t length_ = 0;
    std::int64_t offset_ = 0;
    const std::uint8_t* validity_ = nullptr;
    const void* offsets_ = nullptr;         // or the views
    const char* data_ = nullptr;            // offsets layouts
    const void* const* buffers_ = nullptr;  // views: every buffer of the array
    const std::int64_t* view_sizes_ = nullptr;
    std::int64_t view_buffers_ = 0;
};

}  // namespace vorlet::columns
