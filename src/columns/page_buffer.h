// Bytes in a mapping of their own: a column's buffers are large, written once and handed to
// another library, so each is mapped for itself and unmapped the moment it is let go (no
// allocator keeps it for later), and grows without a copy.
#pragma once

#include <cstddef>
#include <utility>

namespace vorlet::columns {

class PageBuffer {
  public:
    PageBuffer() = default;
    // Room for `capacity` bytes; throws std::bad_alloc when the system has none.
    explicit PageBuffer(std::size_t capacity) { reserve(capacity); }
    PageBuffer(PageBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    PageBuffer& operator=(PageBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer() { release(); }

    // Null until something was reserved. New bytes read as zero.
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    // Room for `bytes` in all, keeping what is there; throws std::bad_alloc.
    void reserve(std::size_t bytes);
    // Room for `more` bytes past the size, at least doubling when it must grow.
    char* room(std::size_t more) {
        if (capacity_ - size_ < more) grow(more);
        return data_ + size_;
    }
    // The size becomes `bytes`, which the capacity holds.
    void set_size(std::size_t bytes) { size_ = bytes; }
    void set_end(const char* end) { size_ = static_cast<std::size_t>(end - data_); }
    // Asks for the system's large pages for a buffer that will be filled, before it is written
    // (see write/page_advice.h): one that may stay partly empty would hold them whole.
    void advise_large_pages();
    // Unmaps the bytes; the buffer is then empty.
    void release() noexcept;

  private:
    void grow(std::size_t more);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vorlet::columns
