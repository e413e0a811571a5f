// Reading a collection file reads its stream once, as it comes: loading it
// holds the shapes it makes and little more, whether the stream is a file
// or a pipe, and a size the data does not hold costs no memory. Its own
// program, because it replaces the global allocation functions to measure
// the heap.
#include "BinaryIO.h"
#include "BrushLibrary.h"

#include "../captured_output.h"
#include "../scratch_dir.h"
#include "collection_file.h"
#include "counting_allocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace tuftix_0000000110000;

// Six shapes of 512 x 512 pixel maps: a 3 MB file.
constexpr int kBrushes = 6;
constexpr uint32_t kSide = 512;
// What a collection holds besides its maps (six shapes, names, the stream's
// buffer).
constexpr long long kSlack = 1 << 20;

// Hands out a string's bytes in small pieces and cannot seek, like a pipe.
class PipeBuf : public std::streambuf {
public:
    explicit PipeBuf(const std::string& bytes) : _bytes(bytes) {}

protected:
    int_type underflow() override
    {
        if (_at == _bytes.size())
            return traits_type::eof();
        const size_t n = std::min<size_t>(4096, _bytes.size() - _at);
        char* p = const_cast<char*>(_bytes.data()) + _at;
        setg(p, p, p + n);
        _at += n;
        return traits_type::to_int_type(*p);
    }

private:
    const std::string& _bytes;
    size_t _at = 0;
};

// Counts the bytes written to it and keeps none.
class CountingBuf : public std::streambuf {
public:
    uint64_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        bytes += uint64_t(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++bytes;
        return traits_type::not_eof(c);
    }
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return 0; }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return 0; }
};

// The most the heap held beyond what it held before `read` ran.
template <typename Read>
long long peakGrowth(Read read)
{
    const long long before = liveBytes;
    peakBytes = before;
    read();
    return peakBytes - before;
}

std::string collectionBytes()
{
    std::ostringstream out;
    collection_file::write(out, kBrushes, kSide);
    return out.str();
}

// The collection read back holds every shape with its full-size maps.
void expectLoaded(BrushLibrary& lib)
{
    ASSERT_EQ(lib.getNumBrushIDs(), size_t(kBrushes));
    std::string err;
    auto* shape = dynamic_cast<Modeler*>(lib.getBrushModeler(lib.getBrushID(kBrushes - 1), err));
    ASSERT_NE(shape, nullptr) << err;
    EXPECT_EQ(shape->brushData().lengthMap.width, kSide);
    EXPECT_EQ(shape->brushData().lengthMap.data.size(), size_t(kSide) * kSide);
    EXPECT_EQ(shape->brushData().lengthMap.data.back(), 255);
}

TEST(BrushLibraryMemory, AFileIsReadOnceIntoItsShapes)
{
    const scratchDir dir;
    const std::string path = dir.str() + "collection.tfxset";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        collection_file::write(out, kBrushes, kSide);
        ASSERT_TRUE(out.good());
    }
    BrushLibrary lib;
    const long long growth = peakGrowth([&] {
        std::ifstream in(path, std::ios::binary);
        std::string err;
        EXPECT_TRUE(lib.parseBrushLibrary_bin(in, err)) << err;
    });
    std::remove(path.c_str());
    expectLoaded(lib);
    const long long maps = static_cast<long long>(collection_file::mapBytes(kBrushes, kSide));
    EXPECT_LE(growth, maps + kSlack) << "a copy of the file was held besides the shapes";
}

TEST(BrushLibraryMemory, APipeIsReadAsItComes)
{
    const std::string bytes = collectionBytes();
    const std::string body = bytes.substr(4); // load_bin reads what follows the version
    BrushLibrary lib;
    const long long growth = peakGrowth([&] {
        PipeBuf buf(body);
        std::istream in(&buf);
        std::string err;
        stderrOf([&] { EXPECT_TRUE(lib.load_bin(1, in, err)) << err; });
    });
    expectLoaded(lib);
    // A map that grows while it is read is held twice for a moment.
    const long long maps = static_cast<long long>(collection_file::mapBytes(kBrushes, kSide));
    EXPECT_LE(growth, maps + kSide * kSide + kSlack) << "the pipe was copied before it was read";
}

// What load_bin reads for a collection of one shape whose maps and curves
// `shape` writes, and 100 zero bytes after them.
std::string oneShape(const std::function<void(BinaryWriter&)>& shape)
{
    std::ostringstream out;
    BinaryWriter w(out);
    w.string("01_Large");
    w.string("Large");
    w.u32(1);
    w.string("01_Round");
    w.string("Round");
    w.i32(0);
    shape(w);
    return out.str() + std::string(100, '\0');
}

void smallMap(BinaryWriter& w)
{
    for (uint32_t dim : {3u, 3u, 1u})
        w.u32(dim);
    w.bytes("\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f", 9);
}

// A record is read into a shape built from the record alone: reading many
// small records allocates in proportion to what they hold, never a default
// shape (a 130 x 130 x 3 icon and a 66 x 66 disc, 55 KB) per record first.
TEST(BrushLibraryMemory, SmallRecordsAllocateOnlyWhatTheyHold)
{
    constexpr uint32_t kRecords = 1000;
    std::ostringstream out;
    collection_file::writeSmall(out, kRecords);
    const std::string bytes = out.str();
    BrushLibrary lib;
    std::istringstream in(bytes);
    std::string err;
    const long long before = allocatedBytes;
    ASSERT_TRUE(lib.parseBrushLibrary_bin(in, err)) << err;
    const long long perRecord = (allocatedBytes - before) / kRecords;
    ASSERT_EQ(lib.getNumBrushIDs(), size_t(kRecords));
    const auto* last = dynamic_cast<Modeler*>(lib.getBrushModeler("0000999", err));
    ASSERT_NE(last, nullptr) << err;
    EXPECT_EQ(last->brushData().icon.width, 3u);
    // A shape, its maps, curves and its place in the collection: under 2 KB.
    EXPECT_LT(perRecord, 2048) << "bytes allocated per record of " << bytes.size() / kRecords << " bytes";
}

TEST(BrushLibraryMemory, ASizeThePipeDoesNotHoldCostsNoMemory)
{
    const struct {
        const char* name;
        std::string body;
        const char* error;
    } cases[] = {
        // The mask claims the most a map may hold: 4096 x 4096 pixels of 4
        // channels (64 MiB).
        {"map", oneShape([](BinaryWriter& w) {
             smallMap(w);
             for (uint32_t dim : {4096u, 4096u, 4u})
                 w.u32(dim);
         }),
         "mask: the data ends in the map pixels"},
        // Curve 0 claims the most points a curve may hold (512 KB). Their
        // block is taken at once, whatever the stream: that much is all a
        // curve may cost.
        {"curve", oneShape([](BinaryWriter& w) {
             for (int m = 0; m < 3; ++m)
                 smallMap(w);
             w.u8(1);
             w.u32(Curve2D::kMaxPoints);
         }),
         "curve 0: the data ends in the curve points"},
    };
    for (const auto& c : cases) {
        BrushLibrary lib;
        std::string err;
        const long long growth = peakGrowth([&] {
            PipeBuf buf(c.body);
            std::istream in(&buf);
            stderrOf([&] { EXPECT_FALSE(lib.load_bin(1, in, err)) << c.name; });
        });
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(lib.getNumBrushIDs(), 0u) << c.name;
        EXPECT_LE(growth, kSlack) << c.name;
    }
}

// Writes a file with `write` and reads it into `lib`, with the answer
// expected (`error` empty: accepted) and the heap the read held at once
// checked against the memory a collection may use. The files are large (up
// to 1.03 GB) and take seconds to write and read, within the suite's time
// limit for a test.
void readWithinTheBound(BrushLibrary& lib, const std::string& path, const std::function<void(std::ostream&)>& write,
                        size_t brushes, const std::string& error)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        write(out);
        ASSERT_TRUE(out.good());
    }
    std::string err;
    bool ok = false;
    const long long growth = peakGrowth([&] {
        std::ifstream in(path, std::ios::binary);
        ok = lib.parseBrushLibrary_bin(in, err);
    });
    EXPECT_EQ(ok, error.empty()) << err;
    EXPECT_EQ(err, error);
    EXPECT_EQ(lib.getNumBrushIDs(), brushes);
    // Besides the collection: the points of the curve being read (512 KB)
    // and the stream's buffer.
    EXPECT_LE(growth, static_cast<long long>(BrushLibrary::kMaxMemoryBytes) + kSlack) << growth;
}

// The most brushes a file may hold, each with the longest ID: 2^20 of the
// smallest records (235 MB). The program keeps a list of the IDs besides the
// collection (AppCore::m_tuftix_libIDs): with it, the heap grows by at most
// 1.25 GiB, which keeps the program (about 150 MB of its own) within 1.5 GB.
// (A brush more is refused by brush_library_test.)
TEST(BrushLibraryMemory, TheMostBrushesWithTheLongestIDsReadWithinTheBound)
{
    ASSERT_EQ(BrushLibrary::kMaxBrushes, 1u << 20);
    const scratchDir dir;
    const std::string path = dir.str() + "brushes.tfxset";
    BrushLibrary lib;
    const long long before = liveBytes;
    readWithinTheBound(
        lib, path,
        [](std::ostream& out) { collection_file::writeSmall(out, 1u << 20, BrushLibrary::kMaxIDBytes); }, 1u << 20,
        "");
    std::remove(path.c_str());
    std::vector<std::string> ids;
    lib.getBrushIDs(ids);
    ASSERT_EQ(ids.size(), size_t(1) << 20);
    EXPECT_EQ(ids.back(), "1048575" + std::string(BrushLibrary::kMaxIDBytes - 7, 'x'));
    EXPECT_LE(peakBytes - before, static_cast<long long>(BrushLibrary::kMaxMemoryBytes + (256 << 20)));
}

// An ID that claims nearly all the memory a collection may take (1 GiB - 4
// KiB, in a sparse file that holds it) is refused, with the bound named,
// before its bytes are read: it would be copied wherever the program lists
// the IDs.
TEST(BrushLibraryMemory, AnIDPastItsBoundIsRefusedBeforeItIsRead)
{
    const uint32_t idBytes = (uint32_t(1) << 30) - 4096;
    const scratchDir dir;
    const std::string path = dir.str() + "long_id.tfxset";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        BinaryWriter w(out);
        w.u32(1);
        w.string("lib");
        w.string("");
        w.u32(1);
        w.u32(idBytes);
        out.seekp(idBytes, std::ios::cur); // the ID's bytes: a hole of zeros
        w.string(""); // the rest of the smallest record
        w.i32(0);
        for (int m = 0; m < 3; ++m)
            smallMap(w);
        w.u8(1);
        for (int k = 0; k < 4; ++k)
            w.u32(0);
        w.f32(0);
        ASSERT_TRUE(out.good());
    }
    BrushLibrary lib;
    std::string err;
    const long long growth = peakGrowth([&] {
        std::ifstream in(path, std::ios::binary);
        EXPECT_FALSE(lib.parseBrushLibrary_bin(in, err));
    });
    std::remove(path.c_str());
    EXPECT_EQ(err, "Cannot read brush collection: brush 1 of 1: the brush ID of 1073737728 bytes is longer than it "
                   "may be (128 bytes)");
    EXPECT_EQ(lib.getNumBrushIDs(), 0u);
    EXPECT_LE(growth, kSlack);
}

// Shapes of the largest maps and curves that take all the memory a
// collection may use (a 1.03 GB file) read, and write back; one byte more
// is refused, with the bound named, and does not write.
TEST(BrushLibraryMemory, TheDearestFileReadsWithinTheBound)
{
    ASSERT_EQ(BrushLibrary::kMaxMemoryBytes, uint64_t(1) << 30);
    const scratchDir dir;
    const std::string path = dir.str() + "dearest.tfxset";
    {
        BrushLibrary lib;
        readWithinTheBound(
            lib, path,
            [](std::ostream& out) { collection_file::writeDearest(out, BrushLibrary::kMaxMemoryBytes + 1); }, 0,
            "Cannot read brush collection: brush 15 of 15 (\"15_Dear\"): curve 3: the curve points (1310700 bytes) "
            "would take the collection past the memory it may use (1073741824 bytes)");
    }
    BrushLibrary lib;
    readWithinTheBound(
        lib, path, [](std::ostream& out) { collection_file::writeDearest(out, BrushLibrary::kMaxMemoryBytes); }, 15,
        "");
    std::string err;
    CountingBuf counted;
    std::ostream out(&counted);
    EXPECT_TRUE(lib.writeBrushLibrary_bin(1, out, err)) << err;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(counted.bytes, uint64_t(in.tellg()));
    std::remove(path.c_str());
    lib.setLibraryName(lib.getLibraryName() + "x");
    CountingBuf none;
    std::ostream refused(&none);
    EXPECT_FALSE(lib.writeBrushLibrary_bin(1, refused, err));
    EXPECT_EQ(err, "Cannot write brush collection: the collection would take 1073741825 bytes of memory when read, "
                   "more than it may use (1073741824 bytes)");
    EXPECT_EQ(none.bytes, 0u);
}

} // namespace
