/*
 * Turns the kernel's text files and sysconf into two byte limits, then checks requests against
 * them. The helpers in the unnamed namespace read a file whole and pick numbers out of it. On top
 * of them, the cgroup walk and MemAvailable are merged by taking the smaller. An unreadable or
 * unparsable source sets no limit, so UINT64_MAX stands for "unlimited" throughout. Nothing is
 * cached: each query reads the system again, so a caller making several checks should keep one
 * MemoryLimits.
 */
#include "draw/memory_limits.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorlet {

namespace {

// A whole small file (/proc and cgroup files are a few lines); empty when unreadable.
std::string read_small_file(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr) return out;
    char buf[4096];
    // Reads until fread returns 0 instead of asking for the size first, since /proc files report a
    // size of 0.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The decimal number at the start of `s` (after blanks); nullopt for none, e.g. "max".
std::optional<std::uint64_t> leading_number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // A number too big for 64 bits becomes UINT64_MAX, which later comparisons treat as no
        // limit, rather than wrapping to a small one.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) {
            return UINT64_MAX;
        }
    }
    return v;
}

// The number after `key` in a text of "key value" lines (/proc/meminfo, memory.stat).
std::optional<std::uint64_t> field(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t eol = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, eol);
        // The last line may lack a newline; eol is then text.size(), and the clamp keeps
        // remove_prefix within the view.
        text.remove_prefix(std::min(eol + 1, text.size()));
        // The character after the key must end it, so a longer name that merely starts with `key`
        // does not match. The size test has to come before the indexing.
        if (line.starts_with(key) && line.size() > key.size() &&
            (line[key.size()] == ' ' || line[key.size()] == ':')) {
            line.remove_prefix(key.size() + (line[key.size()] == ':'));
            return leading_number(line);
        }
    }
    return std::nullopt;
}

// Per cgroup version: where its hierarchy is mounted, its limit and usage files, and the usage
// the kernel reclaims before it refuses memory (inactive file cache, from memory.stat).
struct CgroupFiles {
    const char* mount;
    const char* limit;
    const char* usage;
    // A key inside memory.stat, not a file name like the two above.
    const char* reclaimable;
};
constexpr CgroupFiles kCgroupV2{"/sys/fs/cgroup", "memory.max", "memory.current", "inactive_file"};
constexpr CgroupFiles kCgroupV1{"/sys/fs/cgroup/memory", "memory.limit_in_bytes",
                                "memory.usage_in_bytes", "total_inactive_file"};

// What the limits of one cgroup and its ancestors still allow, lowered into `headroom`.
void lower_to_cgroup_headroom(const CgroupFiles& files, std::string_view path,
                              std::uint64_t& headroom) {
    std::string group = std::string(files.mount) + std::string(path);
    // Climbs from the process's own group to the mount point, since an ancestor's limit binds too:
    // "/a/b" is checked as /a/b, /a, then the mount itself. Trailing slashes go first, so that
    // path "/" gives exactly the mount and ends after one round.
    while (true) {
        while (group.size() > 1 && group.back() == '/') group.pop_back();
        const auto limit = leading_number(read_small_file(group + "/" + files.limit));
        const auto usage = leading_number(read_small_file(group + "/" + files.usage));
        // A level with no numeric limit ("max", or no such file) is passed over, but its ancestors
        // are still visited.
        if (limit && usage) {
            const auto reclaimable =
                field(read_small_file(group + "/memory.stat"), files.reclaimable).value_or(0);
            // Both subtractions are clamped, because the files are read at different moments and
            // unsigned values would wrap. With limit 1000, usage 900 and 300 reclaimable, used is
            // 600 and 400 remain; with usage at or over the limit after that, 0 remain.
            const std::uint64_t used = *usage - std::min(*usage, reclaimable);
            headroom = std::min(headroom, *limit - std::min(*limit, used));
        }
        if (group.size() <= std::strlen(files.mount)) return;
        group.resize(group.rfind('/'));
    }
}

// Whether a comma-separated controller list of a v1 hierarchy holds "memory".
bool names_memory(std::string_view controllers) {
    while (true) {
        const std::size_t comma = controllers.find(',');
        // Tested before the comma check so that the last name, or a lone one, is compared too.
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == controllers.npos) return false;
        controllers.remove_prefix(comma + 1);
    }
}

// Takes the tightest headroom over the process's cgroup lines, as v1 and v2 hierarchies can be
// mounted together; UINT64_MAX if none applies.
std::uint64_t cgroup_headroom() {
    std::uint64_t headroom = UINT64_MAX;
    const std::string groups = read_small_file("/proc/self/cgroup");
    std::string_view rest = groups;
    while (!rest.empty()) {
        const std::size_t eol = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(std::min(eol + 1, rest.size()));
        // "id:controllers:path"; v2 has no controllers, v1 names "memory" among them.
        const std::size_t first_colon = line.find(':');
        const std::size_t second_colon =
            first_colon == line.npos ? first_colon : line.find(':', first_colon + 1);
        if (second_colon == line.npos) continue;
        const std::string_view controllers =
            line.substr(first_colon + 1, second_colon - first_colon - 1);
        const std::string_view path = line.substr(second_colon + 1);
        // Climbing is purely textual, so a path with "/.." would lead to directories outside the
        // mount.
        if (!path.starts_with('/') || path.find("/..") != path.npos) continue;
        if (controllers.empty()) {
            lower_to_cgroup_headroom(kCgroupV2, path, headroom);
        } else if (names_memory(controllers)) {
            lower_to_cgroup_headroom(kCgroupV1, path, headroom);
        }
    }
    return headroom;
}

std::string exceeds_message(std::string_view what, std::uint64_t bytes, const char* limit_name,
                            std::uint64_t limit) {
    return std::string(what) + " of " + std::to_string(bytes) + " bytes exceeds " + limit_name +
           " (" + std::to_string(limit) + " bytes)";
}

}  // namespace

std::uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it cannot tell, which must not be cast to unsigned.
    if (pages <= 0 || page_size <= 0) return UINT64_MAX;
    std::uint64_t bytes;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                               static_cast<std::uint64_t>(page_size), &bytes)) {
        return UINT64_MAX;
    }
    return bytes;
}

std::uint64_t available_memory_bytes() {
    std::uint64_t available = cgroup_headroom();
    if (const auto kib = field(read_small_file("/proc/meminfo"), "MemAvailable")) {
        // MemAvailable is in units of 1024 bytes; the product saturates instead of wrapping.
        // 2097152 there is 2 GiB, so a cgroup headroom of 1 GiB would still win.
        available = std::min(available, *kib > UINT64_MAX / 1024 ? UINT64_MAX : *kib * 1024);
    }
    return available;
}

MemoryLimits MemoryLimits::for_allocation(std::uint64_t bytes) {
    if (bytes < kUnchecked) return {};
    return {physical_memory_bytes(), available_memory_bytes()};
}

std::optional<CanvasError> refusal(std::string_view what, std::uint64_t bytes,
                                   const MemoryLimits& limits) {
    // A request equal to a limit passes.
    if (bytes > limits.physical) {
        return CanvasError{CanvasErrorKind::ExceedsPhysicalMemory,
                           exceeds_message(what, bytes, "physical memory", limits.physical)};
    }
    if (bytes > limits.available) {
        return CanvasError{CanvasErrorKind::ExceedsAvailableMemory,
                           exceeds_message(what, bytes, "available memory", limits.available)};
    }
    return std::nullopt;
}

}  // namespace vorlet
