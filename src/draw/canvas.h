// The RGBA canvas every drawing lands on, made only within what the process can get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

#include "draw/memory_limits.h"
#include "model/color.h"

namespace vorlet {

// Draw colour: red in the lowest byte, then green, blue, and alpha in the highest byte.
inline std::uint32_t pack_rgba(Rgb c, std::uint8_t alpha) {
    return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 |
           std::uint32_t{alpha} << 24;
}

// RGBA pixels, 4 bytes each, rows top to bottom without gaps, straight alpha; starts zeroed.
class Canvas {
  public:
    // Refuses byte counts beyond 63 bits, then beyond the machine's physical memory, then
    // beyond the memory the process can still get.
    static std::variant<Canvas, CanvasError> create(std::size_t width, std::size_t height);
    // The same against given limits.
    static std::variant<Canvas, CanvasError> create(std::size_t width, std::size_t height,
                                                    const MemoryLimits& limits);
    // The same with one explicit limit in bytes, taken as the physical memory.
    static std::variant<Canvas, CanvasError> create(std::size_t width, std::size_t height,
                                                    std::uint64_t memory_limit) {
        return create(width, height, MemoryLimits{memory_limit, memory_limit});
    }

    Canvas(Canvas&& o) noexcept
        : data_(std::move(o.data_)),
          width_(std::exchange(o.width_, 0)),
          height_(std::exchange(o.height_, 0)) {}
    Canvas& operator=(Canvas&& o) noexcept {
        data_ = std::move(o.data_);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
        return *this;
    }

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t size_bytes() const { return width_ * height_ * 4; }
    // Null when the canvas has no bytes.
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    // Requires px < width() and py < height().
    std::uint8_t* pixel(std::size_t px, std::size_t py) { return data() + (py * width_ + px) * 4; }
    const std::uint8_t* pixel(std::size_t px, std::size_t py) const {
        return data() + (py * width_ + px) * 4;
    }

  private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    Canvas(std::unique_ptr<std::uint8_t[], Free> data, std::size_t width, std::size_t height)
        : data_(std::move(data)), width_(width), height_(height) {}

    std::unique_ptr<std::uint8_t[], Free> data_;  // calloc'ed: the OS hands out zero pages lazily
    std::size_t width_ = 0;
    std::size_t height_ = 0;
};

}  // namespace vorlet
