/*
 * Allocates zeroed canvases of four bytes per pixel, checking the size for overflow and against
 * the memory limits before asking for memory.
 */
#include "draw/canvas.h"

#include <optional>
#include <string>

namespace vorlet {

namespace {

// width * height * 4, or nullopt when it does not fit in 63 bits.
std::optional<std::uint64_t> canvas_bytes(std::size_t width, std::size_t height) {
    std::uint64_t bytes;
    // 2^31 by 2^31 overflows 64 bits at the second product; 2^31 by 2^30 gives 2^63, which fits
    // but exceeds INT64_MAX.
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t{4}, &bytes) || bytes > INT64_MAX) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::variant<Canvas, CanvasError> Canvas::create(std::size_t width, std::size_t height) {
    const auto bytes = canvas_bytes(width, height);
    // An overflowing size passes 0 here only to obtain limits; the other overload computes it
    // again and returns CapacityOverflow before using them.
    return create(width, height, MemoryLimits::for_allocation(bytes.value_or(0)));
}

std::variant<Canvas, CanvasError> Canvas::create(std::size_t width, std::size_t height,
                                                 const MemoryLimits& limits) {
    const auto counted = canvas_bytes(width, height);
    if (!counted) return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
    const std::uint64_t bytes = *counted;
    if (auto refused = refusal("canvas", bytes, limits)) return std::move(*refused);
    // calloc may return null for zero bytes, which would look like a failed allocation.
    if (bytes == 0) return Canvas(nullptr, width, height);
    auto* p = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (p == nullptr) {
        return CanvasError{CanvasErrorKind::AllocationFailed,
                           "cannot allocate canvas of " + std::to_string(bytes) + " bytes"};
    }
    return Canvas(std::unique_ptr<std::uint8_t[], Free>(p), width, height);
}

}  // namespace vorlet
