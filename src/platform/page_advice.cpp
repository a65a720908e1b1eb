#include "platform/page_advice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorlet {

void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // glibc maps every block of 32 MiB or more on its own (its largest mapping threshold on
    // 64-bit machines), and unmaps it when it is freed.
    constexpr std::size_t kOwnMapping = std::size_t{32} << 20;
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < kOwnMapping) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    // Advice only: where it is refused, the pages are small as before.
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    // The small pages before and after the huge ones are made in one call each rather than one
    // fault each (faults are dear under virtualisation). Their contents do not change.
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t head = begin & ~(kPage - 1);
    const std::uintptr_t tail = (begin + bytes + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(head), first - head, MADV_POPULATE_WRITE);
    madvise(reinterpret_cast<void*>(last), tail - last, MADV_POPULATE_WRITE);
#endif
#else
    (void)data, (void)bytes;
#endif
}

}  // namespace vorlet
