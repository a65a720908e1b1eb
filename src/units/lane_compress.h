// The shuffle table of the vector writers that keep some lanes of eight and drop the others
// (unit_scan.cpp's code stripping, json_units_x86.cpp's decoded characters).
#pragma once

#include <cstdint>

namespace vorlet::detail {

// Shuffle indices that move the set lanes of an 8-bit mask to the front, in order; the lanes
// past them are 0.
struct CompressTable {
    std::uint8_t index[256][8];
    constexpr CompressTable() : index{} {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                if (m >> i & 1) index[m][k++] = static_cast<std::uint8_t>(i);
            }
        }
    }
};
inline constexpr CompressTable kCompress;

}  // namespace vorlet::detail
