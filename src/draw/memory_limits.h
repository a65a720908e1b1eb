// What the process can get, and the refusal of memory beyond it: canvases, pictures and copies
// of them are refused up front, since with overcommit an allocation beyond the limits
// "succeeds" and the process is killed later, when the pages are touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlet {

enum class CanvasErrorKind : std::uint8_t {
    CapacityOverflow,        // width * height * 4 does not fit in 63 bits
    ExceedsPhysicalMemory,   // refused up front: overcommit would let the allocation "succeed"
    ExceedsAvailableMemory,  // fits the machine, not what it (or the cgroup) has left
    AllocationFailed,
    ExceedsMaxPixels,  // a picture over the pixel count its caller allows
};

struct CanvasError {
    CanvasErrorKind kind;
    std::string message;
};

// The limits, read once per call.
struct MemoryLimits {
    std::uint64_t physical = UINT64_MAX;
    // MemAvailable within what the cgroup limits (v2 or v1, every ancestor) leave.
    std::uint64_t available = UINT64_MAX;

    // The limits for `bytes` about to be allocated. Below kUnchecked they are not read (no
    // limit): reading them costs more than such an allocation, and so small a request is no
    // threat to the process.
    static MemoryLimits for_allocation(std::uint64_t bytes);
    static constexpr std::uint64_t kUnchecked = std::uint64_t{16} << 20;

    // What is left of both limits while `bytes` are held.
    MemoryLimits less(std::uint64_t bytes) const {
        return {physical - (bytes < physical ? bytes : physical),
                available - (bytes < available ? bytes : available)};
    }
};

// Bytes of physical memory, or no limit when the system does not say.
std::uint64_t physical_memory_bytes();
// MemAvailable within the cgroup limits, or no limit when neither is known.
std::uint64_t available_memory_bytes();

// Why `bytes` of `what` ("canvas", "picture", ...) cannot be had: beyond the physical memory
// first, then beyond what is available. Nothing when they fit.
std::optional<CanvasError> refusal(std::string_view what, std::uint64_t bytes,
                                   const MemoryLimits& limits);

}  // namespace vorlet
