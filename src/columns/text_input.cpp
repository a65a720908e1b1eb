#include "columns/text_input.h"

#include <limits>

namespace vorlet::columns {
namespace {

constexpr std::int64_t kMaxRows = std::numeric_limits<std::int64_t>::max() - 1;

}  // namespace

std::optional<TextType> text_type(std::string_view format) {
    if (format == "u") return TextType{TextLayout::offsets32, false};
    if (format == "U") return TextType{TextLayout::offsets64, false};
    if (format == "vu") return TextType{TextLayout::views, false};
    if (format == "z") return TextType{TextLayout::offsets32, true};
    if (format == "Z") return TextType{TextLayout::offsets64, true};
    if (format == "vz") return TextType{TextLayout::views, true};
    return std::nullopt;
}

std::variant<TextArray, std::string> TextArray::view(const ArrowArray& array, TextType type) {
    if (array.length < 0 || array.offset < 0 || array.offset > kMaxRows - array.length) {
        return std::string("its length or offset is negative or too large");
    }
    const bool views = type.layout == TextLayout::views;
    if (views ? array.n_buffers < 3 : array.n_buffers != 3) {
        return std::string(views ? "it has fewer than 3 buffers" : "it does not have 3 buffers");
    }
    TextArray a;
    a.type_ = type;
    a.length_ = array.length;
    a.offset_ = array.offset;
    if (array.length == 0) return a;  // nothing is read
    if (array.buffers == nullptr || array.buffers[1] == nullptr) {
        return std::string("its offsets buffer is missing");
    }
    a.validity_ = static_cast<const std::uint8_t*>(array.buffers[0]);
    a.offsets_ = array.buffers[1];
    if (!views) {
        a.data_ = static_cast<const char*>(array.buffers[2]);
        return a;
    }
    a.buffers_ = array.buffers;
    a.view_buffers_ = array.n_buffers - 3;
    if (a.view_buffers_ > 0) {
        a.view_sizes_ = static_cast<const std::int64_t*>(array.buffers[array.n_buffers - 1]);
        if (a.view_sizes_ == nullptr) return std::string("its buffer sizes are missing");
        for (std::int64_t b = 0; b < a.view_buffers_; ++b) {
            if (a.view_sizes_[b] < 0 || (a.view_sizes_[b] > 0 && array.buffers[2 + b] == nullptr)) {
                return std::string("a data buffer is missing or has a negative size");
            }
        }
    }
    return a;
}

template <class Offset>
std::int64_t TextArray::first_outside_offsets(std::int64_t begin, std::int64_t end) const {
    const auto* o = static_cast<const Offset*>(offsets_) + offset_;
    // Offsets past this would point beyond the end of the address space.
    const auto reach = static_cast<std::uint64_t>(std::numeric_limits<std::uintptr_t>::max() -
                                                  reinterpret_cast<std::uintptr_t>(data_));
    Offset previous = o[begin];
    if (previous < 0) return begin;
    for (std::int64_t i = begin; i < end; ++i) {
        const Offset next = o[i + 1];
        if (next < previous || static_cast<std::uint64_t>(next) > reach) return i;
        if (data_ == nullptr && next != previous) return i;
        previous = next;
    }
    return -1;
}

std::int64_t TextArray::first_outside_views(std::int64_t begin, std::int64_t end) const {
    for (std::int64_t i = begin; i < end; ++i) {
        if (is_null(i)) continue;
        const View v = view_at(offset_ + i);
        if (v.length < 0) return i;
        if (v.length <= kInline) continue;
        if (v.buffer < 0 || v.buffer >= view_buffers_ || v.offset < 0 ||
            std::int64_t{v.offset} + v.length > view_sizes_[v.buffer]) {
            return i;
        }
    }
    return -1;
}

std::int64_t TextArray::first_outside(std::int64_t begin, std::int64_t end) const {
    if (begin >= end) return -1;
    switch (type_.layout) {
        case TextLayout::offsets32:
            return first_outside_offsets<std::int32_t>(begin, end);
        case TextLayout::offsets64:
            return first_outside_offsets<std::int64_t>(begin, end);
        default:
            return first_outside_views(begin, end);
    }
}

std::uint64_t TextArray::bytes_hint(std::int64_t begin, std::int64_t end) const {
    if (begin >= end) return 0;
    std::int64_t first = 0, last = 0;
    switch (type_.layout) {
        case TextLayout::offsets32:
            first = static_cast<const std::int32_t*>(offsets_)[offset_ + begin];
            last = static_cast<const std::int32_t*>(offsets_)[offset_ + end];
            break;
        case TextLayout::offsets64:
            first = static_cast<const std::int64_t*>(offsets_)[offset_ + begin];
            last = static_cast<const std::int64_t*>(offsets_)[offset_ + end];
            break;
        default:
            // Summing the views would be a pass of its own; chat lines are about this long.
            return static_cast<std::uint64_t>(end - begin) * 48;
    }
    return last > first ? static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) : 0;
}

}  // namespace vorlet::columns
