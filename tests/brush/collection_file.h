// Collection files for the reader's tests and benchmarks. write(): large
// shapes, written row by row so that making it takes no more memory than a
// row: `brushes` round shapes whose mask and length map are `side` x `side`
// pixels of one channel (six brushes of 4096 x 4096 give a file of 201 MB).
// writeSmall(): many of the smallest records (3 x 3 x 1 maps, curves without
// points, 7-byte IDs): 103 bytes each, a million make 103 MB.
#pragma once

#include "BinaryIO.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace collection_file {

// The size of the file that write() makes, as far as its maps go.
inline uint64_t mapBytes(int brushes, uint32_t side)
{
    return uint64_t(brushes) * 2 * side * side;
}

inline void write(std::ostream& out, int brushes, uint32_t side)
{
    using tuftix_0000000110000::BinaryWriter;
    BinaryWriter w(out);
    const std::vector<unsigned char> row(side, 255);
    auto map = [&](uint32_t n) {
        w.u32(n);
        w.u32(n);
        w.u32(1);
        for (uint32_t r = 0; r < n; ++r)
            w.bytes(row.data(), n);
    };
    w.u32(1);
    w.string("01_Large");
    w.string("Large");
    w.u32(uint32_t(brushes));
    for (int b = 0; b < brushes; ++b) {
        w.string("0" + std::to_string(b + 1) + "_Round");
        w.string("Round " + std::to_string(b + 1));
        w.i32(b);
        map(3);    // icon
        map(side); // mask
        map(side); // length map
        w.u8(1);
        for (int k = 0; k < 4; ++k) {
            w.u32(2);
            w.f32(0);
            w.f32(k % 2 ? -0.5f : 0.5f);
            w.f32(2);
            w.f32(k % 2 ? -0.1f : 0.1f);
        }
        w.f32(0);
    }
}

inline void writeSmall(std::ostream& out, uint32_t records)
{
    using tuftix_0000000110000::BinaryWriter;
    BinaryWriter w(out);
    w.u32(1);
    w.string("lib");
    w.string("Many");
    w.u32(records);
    for (uint32_t i = 0; i < records; ++i) {
        std::string id = std::to_string(i);
        id.insert(0, id.size() < 7 ? 7 - id.size() : 0, '0');
        w.string(id);
        w.string("");
        w.i32(int32_t(i));
        for (int m = 0; m < 3; ++m) {
            for (uint32_t dim : {3u, 3u, 1u})
                w.u32(dim);
            w.bytes("\xff\xff\xff\xff\xff\xff\xff\xff\xff", 9);
        }
        w.u8(1);
        for (int k = 0; k < 4; ++k)
            w.u32(0);
        w.f32(0);
    }
}

} // namespace collection_file
