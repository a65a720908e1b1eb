#include "columns/page_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/page_advice.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorlet::columns {
namespace {

constexpr std::size_t kPage = 4096;

std::size_t whole_pages(std::size_t bytes) {
    if (bytes > SIZE_MAX - (kPage - 1)) throw std::bad_alloc();
    return (bytes + kPage - 1) & ~(kPage - 1);
}

}  // namespace

void PageBuffer::reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    const std::size_t capacity = whole_pages(bytes);
#if defined(__linux__)
    void* p = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                               : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
#else
    void* p = std::realloc(data_, capacity);
    if (p == nullptr) throw std::bad_alloc();
    std::memset(static_cast<char*>(p) + capacity_, 0, capacity - capacity_);
#endif
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
}

void PageBuffer::grow(std::size_t more) {
    if (more > SIZE_MAX - size_) throw std::bad_alloc();
    reserve(std::max(size_ + more, capacity_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * capacity_));
}

void PageBuffer::advise_large_pages() {
    if (data_ != nullptr) advise_huge_pages(data_, capacity_);
}

void PageBuffer::release() noexcept {
    if (data_ != nullptr) {
#if defined(__linux__)
        munmap(data_, capacity_);
#else
        std::free(data_);
#endif
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace vorlet::columns
