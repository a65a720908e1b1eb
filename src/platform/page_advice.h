// Advice to the kernel about memory the core is about to fill.
#pragma once

#include <cstddef>

namespace vorlet {

// A result of many megabytes is written once into fresh pages: asks that the whole 2 MiB pages
// inside [data, data + bytes) be backed by huge pages when first touched, one fault (and one
// unmapping when freed) per 2 MiB instead of per 4 KiB, and makes the small pages around them
// at once. Only buffers so large that the C allocator maps each on its own are advised, so the
// advice leaves with the buffer. Does nothing where the system has no such advice.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace vorlet
