// Collection files for the reader's tests and benchmarks. write(): large
// shapes, written row by row so that making it takes no more memory than a
// row: `brushes` round shapes whose mask and length map are `side` x `side`
// pixels of one channel (six brushes of 4096 x 4096 give a file of 201 MB).
// writeSmall(): many of the smallest records (3 x 3 x 1 maps, curves without
// points, 7-byte IDs): 103 bytes each, a million make 103 MB; or the same
// with longer IDs, the record number padded with 'x'.
// writeDearest(): a collection that takes a given memory as the reader
// counts it, in shapes of the largest maps and curves a file may hold.
#pragma once

#include "BinaryIO.h"
#include "BrushLibrary.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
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

inline void writeSmall(std::ostream& out, uint32_t records, size_t idBytes = 7)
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
        id.resize(std::max(idBytes, id.size()), 'x');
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

// `memory` bytes as the reader counts them (BrushLibrary::kMaxMemoryBytes:
// the dearest collection it accepts; one byte more is refused at the last
// curve): shapes whose mask holds Map2D::kMaxBytes and whose four curves
// hold Curve2D::kMaxPoints points each, the last mask holding what is left.
// At 2^30 bytes: 15 shapes, a file of 1.03 GB.
inline void writeDearest(std::ostream& out, uint64_t memory)
{
    using namespace tuftix_0000000110000;
    BinaryWriter w(out);
    const std::vector<char> zeros(1 << 20, 0);
    auto fill = [&](uint64_t n) {
        for (; n > 0; n -= std::min<uint64_t>(n, zeros.size()))
            w.bytes(zeros.data(), size_t(std::min<uint64_t>(n, zeros.size())));
    };
    auto map = [&](uint32_t h, uint32_t wd, uint32_t c) {
        w.u32(h);
        w.u32(wd);
        w.u32(c);
        fill(uint64_t(h) * wd * c);
    };
    const std::string libraryID = "01_Dearest";
    const uint64_t idBytes = 7; // "NN_Dear", no name
    const uint64_t curveBytes = 4 * uint64_t(Curve2D::kMaxPoints - 1) * sizeof(Segment2D);
    const uint64_t shape = BrushLibrary::kShapeBytes + idBytes + 2 * 9 + curveBytes; // all but the mask
    const uint64_t forShapes = memory - libraryID.size();
    const uint64_t count = (forShapes + shape + Map2D::kMaxBytes - 1) / (shape + Map2D::kMaxBytes);
    uint64_t last = forShapes - count * shape - (count - 1) * Map2D::kMaxBytes;
    // The last mask is 3 pixels high, one channel: the library's name takes
    // what a multiple of 3 leaves.
    const std::string libraryName(size_t(last % 3), 'n');
    last -= last % 3;
    if (count > 99 || last < 9 || last > Map2D::kMaxBytes)
        throw std::logic_error("writeDearest: no such collection");
    w.u32(1);
    w.string(libraryID);
    w.string(libraryName);
    w.u32(uint32_t(count));
    for (uint64_t b = 0; b < count; ++b) {
        w.string(std::string(b < 9 ? "0" : "") + std::to_string(b + 1) + "_Dear");
        w.string("");
        w.i32(int32_t(b));
        map(3, 3, 1); // icon
        if (b + 1 < count)
            map(4096, 4096, 4);
        else
            map(3, uint32_t(last / 3), 1);
        map(3, 3, 1); // length map
        w.u8(1);
        for (int k = 0; k < 4; ++k) {
            w.u32(Curve2D::kMaxPoints);
            fill(uint64_t(Curve2D::kMaxPoints) * 8); // every point (0, 0)
        }
        w.f32(0);
    }
}

} // namespace collection_file
