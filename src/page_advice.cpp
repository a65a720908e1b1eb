#include "page_advice.h"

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
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data, (void)bytes;
#endif
}

}  // namespace vorlet
