/*
 * Tests the brush collection: creating, renaming and removing brush IDs, writing the binary
 * collection format and reading it back, and refusing damaged or oversized files with a message
 * while the collection stays as it was. tinyFile writes a minimal valid file field by field and
 * records where each field starts, so the corruption tests patch those fields in place with putU32
 * and putF32. parse reads with standard error captured and answers the error string. Witness keeps
 * a collection whose written bytes are compared before and after each failed read. The shipped
 * collection is checked against recorded digests of each shape and of its layouts.
 */
#include "../captured_output.h"
#include "BinaryIO.h"
#include "BrushLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <streambuf>

using namespace tuftix_0000000110000;

namespace {

std::vector<std::string> ids(BrushLibrary& lib)
{
    // Seeded with an entry so the tests also prove that getBrushIDs replaces the vector's
    // contents; an appending getBrushIDs would leave "stale" in front and every comparison of IDs
    // would fail.
    std::vector<std::string> v{"stale"};
    lib.getBrushIDs(v);
    return v;
}

Modeler& modeler(BrushLibrary& lib, const std::string& id)
{
    std::string err;
    // A missing ID answers null and sets err, which the expectation prints as the failure message.
    IModeler* m = lib.getBrushModeler(id, err);
    EXPECT_NE(m, nullptr) << err;
    return *dynamic_cast<Modeler*>(m);
}

std::string write(BrushLibrary& lib, unsigned int version = 1)
{
    std::ostringstream out;
    std::string err;
    // Success must also clear err, so a message left over from an earlier call would fail here.
    EXPECT_TRUE(lib.writeBrushLibrary_bin(version, out, err)) << err;
    EXPECT_EQ(err, "");
    return out.str();
}

// Reads with standard error captured; answers the error string, empty on
// success. The reader prints nothing: its caller says why, once.
std::string parse(BrushLibrary& lib, const std::string& bytes)
{
    std::istringstream in(bytes);
    // Preset so that the check below proves the reader empties err on success instead of leaving
    // it untouched.
    std::string err = "stale";
    testing::internal::CaptureStderr();
    const bool ok = lib.parseBrushLibrary_bin(in, err);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The return value and the error string must agree both ways: true with no message, false with
    // one.
    EXPECT_EQ(ok, err.empty()) << err;
    EXPECT_EQ(printed, "");
    return err;
}

// A small valid file written field by field, with the offsets of the fields
// that the corruption tests patch.
struct Fixture {
    // The whole file, exactly as BinaryWriter laid it out.
    std::string bytes;
    // Field name to the byte offset where that field's record starts; the tests look names up with
    // at(), so a misspelt name throws instead of patching offset 0.
    std::map<std::string, size_t> at;
};

Fixture tinyFile()
{
    std::ostringstream out;
    BinaryWriter w(out);
    Fixture f;
    // Records the writer's current position as the offset of the named field.
    auto mark = [&](const char* name) { f.at[name] = size_t(out.tellp()); };
    auto map = [&](const char* name, unsigned char fill) {
        mark(name);
        // A map record is height, width and channels as u32 values, then height x width x channels
        // pixel bytes: 12 + 9 bytes here.
        w.u32(3);
        w.u32(3);
        w.u32(1);
        for (int i = 0; i < 9; ++i)
            w.u8(fill);
    };
    // The version comes first, so every marked offset is at least 4.
    w.u32(1);
    mark("library ID");
    // Each string is a u32 byte count and then its bytes, so "lib" takes 4 + 3 bytes; the later
    // tests use these record sizes when they replace a string.
    w.string("lib");
    mark("library name");
    w.string("Tiny");
    mark("count");
    w.u32(1);
    mark("brush ID");
    w.string("b1");
    mark("name");
    w.string("n");
    // The brush index, written as i32 with no mark because no test patches it.
    w.i32(3);
    map("icon", 127);
    map("mask", 255);
    map("length map", 255);
    // The one-byte flag that follows the three maps.
    w.u8(1);
    for (int k = 0; k < 4; ++k) {
        // Every mark overwrites the previous one, so "other curve" ends up holding the offset of
        // curve 3, the last of the four.
        mark(k == 0 ? "curve 0" : "other curve");
        // Each curve is a point count and two points (0, 0) and (2, -0.1): 4 + 16 bytes, the size
        // the replacement tests cut out.
        w.u32(2);
        w.f32(0);
        w.f32(0);
        w.f32(2);
        w.f32(-0.1f);
    }
    // The last field of the file, so its four bytes are also the file's last four.
    mark("pose strength");
    w.f32(0.25f);
    f.bytes = out.str();
    return f;
}

void putU32(std::string& bytes, size_t at, uint32_t v)
{
    // Little-endian, lowest byte first, as BinaryWriter writes: 7 becomes "\x07\0\0\0".
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

void putF32(std::string& bytes, size_t at, float v)
{
    // memcpy copies the bit pattern, so NaN and the infinities reach the file unchanged.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(bytes, at, u);
}

// A collection whose state every failed read must leave exactly as it was.
struct Witness {
    BrushLibrary lib;
    std::string before;
    // A non-default library ID and a named brush mean a read that reset the collection, or added
    // or replaced anything, would change the written bytes.
    Witness()
    {
        std::string err;
        lib.setLibraryID("kept ID");
        lib.insertBrushID("b1", err);
        modeler(lib, "b1").setBrushName("kept");
        before = write(lib);
    }
    // Compares the whole serialised collection, so any change to the ID, the name, the brush list
    // or a shape counts.
    bool unchanged() { return write(lib) == before; }
};

// Accepts `limit` bytes, then fails like a full disk.
class LimitedBuf : public std::streambuf {
public:
    // No put area is ever set, so every character goes through overflow and is counted against the
    // limit.
    explicit LimitedBuf(size_t limit) : _left(limit) {}

protected:
    int_type overflow(int_type c) override
    {
        // Answering eof marks the stream bad, which the writer has to turn into its write error.
        if (_left == 0 || traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::eof();
        --_left;
        return c;
    }
    // Seeks answer position 0, so the writer's move to the start of the stream succeeds and only
    // the byte limit makes the write fail.
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return 0; }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return 0; }

private:
    size_t _left;
};

} // namespace

TEST(BrushLibrary, NewCollectionIsEmptyAndUntitled)
{
    // The factory and its plain-function twin below must both give the untitled defaults, and both
    // destroyers must take null.
    IBrushLibrary* lib = IBrushLibrary::createNewIBrushLibrary();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->getLibraryID(), "01_UntitledLibrary");
    EXPECT_EQ(lib->getLibraryName(), "UntitledLibrary");
    EXPECT_EQ(lib->getNumBrushIDs(), 0u);
    // A missing ID searches to -1, and an index past the end gives the empty string.
    EXPECT_EQ(lib->searchBrushID("anything"), -1);
    EXPECT_EQ(lib->getBrushID(0), "");
    std::string err;
    EXPECT_EQ(lib->getBrushModeler("x", err), nullptr);
    EXPECT_EQ(err, "Brush type \"x\" does not exist");
    IBrushLibrary::destroyIBrushLibrary(lib);
    IBrushLibrary::destroyIBrushLibrary(nullptr);

    IBrushLibrary* plain = tuftixCreateNewIBrushLibrary();
    EXPECT_EQ(plain->getLibraryName(), "UntitledLibrary");
    tuftixDestroyIBrushLibrary(plain);
    tuftixDestroyIBrushLibrary(nullptr);
}

TEST(BrushLibrary, IDsAreKeptInByteOrder)
{
    // Order is by unsigned byte value: 'B' (0x42) comes before the lowercase IDs, and the two-byte
    // UTF-8 ID whose first byte is 0xc3 comes last.
    BrushLibrary lib;
    std::string err;
    for (const char* id : {"b", "a", "ab", "\xc3\xa9", "B"})
        ASSERT_TRUE(lib.insertBrushID(id, err)) << err;
    EXPECT_EQ(ids(lib), (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9"}));
    EXPECT_EQ(lib.searchBrushID("ab"), 2);
    EXPECT_EQ(lib.getBrushID(3), "b");
    // Index 5 is one past the last of the five IDs.
    EXPECT_EQ(lib.getBrushID(5), "");
    EXPECT_EQ(lib.getNumBrushIDs(), 5u);
    // A newly inserted ID gets a new shape named "Untitled".
    EXPECT_EQ(modeler(lib, "a").getBrushName(), "Untitled");
}

TEST(BrushLibrary, FailedEditsSayWhyAndChangeNothing)
{
    BrushLibrary lib;
    std::string err;
    lib.insertBrushID("a", err);
    lib.insertBrushID("b", err);
    IModeler* a = lib.getBrushModeler("a", err);

    const struct {
        std::function<bool()> edit;
        const char* message;
    } cases[] = {
        {[&] { return lib.insertBrushID("a", err); }, "Brush type \"a\" already exists"},
        {[&] { return lib.renameBrushID("x", "y", err); }, "Brush type \"x\" does not exist"},
        {[&] { return lib.renameBrushID("a", "b", err); }, "New brush type \"b\" already exists"},
        {[&] { return lib.renameBrushID("a", "a", err); }, "New brush type \"a\" already exists"},
        {[&] { return lib.destroyBrushID("x", err); }, "Brush type \"x\" does not exist"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.edit());
        EXPECT_EQ(err, c.message);
    }
    EXPECT_EQ(ids(lib), (std::vector<std::string>{"a", "b"}));
    // The same pointer proves that no failed edit replaced or rebuilt the shape behind "a".
    EXPECT_EQ(lib.getBrushModeler("a", err), a);

    // A rename keeps the same shape; success clears the error.
    EXPECT_TRUE(lib.renameBrushID("a", "c", err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(lib.getBrushModeler("c", err), a);
    EXPECT_EQ(ids(lib), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(lib.destroyBrushID("b", err));
    EXPECT_EQ(ids(lib), (std::vector<std::string>{"c"}));
}

TEST(BrushLibrary, EmptyCollectionFileIsExactly49Bytes)
{
    BrushLibrary lib;
    // Version 7 as four bytes, the ID as a u32 length 18 and its bytes, the name as length 15 and
    // its bytes, then a brush count of zero: 4 + 22 + 19 + 4 = 49 bytes.
    const std::string expected("\x07\0\0\0"
                               "\x12\0\0\0" "01_UntitledLibrary"
                               "\x0f\0\0\0" "UntitledLibrary"
                               "\0\0\0\0",
                               49);
    EXPECT_EQ(write(lib, 7), expected);

    // Writing starts over at the beginning of the stream.
    std::stringstream out;
    // The older text is longer than 49 bytes and stays past the new data, so only the first 49
    // bytes are compared.
    out << "some older and longer content that the new file overwrites";
    std::string err;
    ASSERT_TRUE(lib.writeBrushLibrary_bin(7, out, err));
    EXPECT_EQ(out.str().substr(0, 49), expected);
}

TEST(BrushLibrary, FilesRoundTrip)
{
    BrushLibrary lib;
    std::string err;
    lib.setLibraryID("02_Test");
    lib.setLibraryName("Test brushes");
    lib.insertBrushID("round", err);
    lib.insertBrushID("flat", err);
    Modeler& flat = modeler(lib, "flat");
    flat.setBrushName("Flat");
    // A negative index checks that the signed field survives the round trip.
    flat.setBrushIndex(-7);
    flat.brushData().icon = Map2D(5, 4, 3, 9);
    flat.brushData().mask = Map2D(7, 3, 1, 255);
    flat.brushData().mask.at(1, 3) = 0;
    flat.brushData().radial = false;
    flat.brushData().curves[2].create({{0, 0}, {1, 1}, {2, 3.5f}});

    // Any version number is written as given, lowest byte first.
    const std::string file = write(lib, 0xdeadbeef);
    EXPECT_EQ(file.substr(0, 4), "\xef\xbe\xad\xde");
    // The pose strength has no setter: it comes from the file (last field).
    std::string withPose = file;
    putF32(withPose, withPose.size() - 4, 0.75f);

    BrushLibrary copy;
    ASSERT_EQ(parse(copy, withPose), "");
    EXPECT_EQ(copy.getLibraryID(), "02_Test");
    EXPECT_EQ(copy.getLibraryName(), "Test brushes");
    EXPECT_EQ(ids(copy), (std::vector<std::string>{"flat", "round"}));
    for (const char* id : {"flat", "round"}) {
        const Modeler& a = modeler(lib, id);
        const Modeler& b = modeler(copy, id);
        EXPECT_EQ(b.getBrushName(), a.getBrushName());
        EXPECT_EQ(b.getBrushIndex(), a.getBrushIndex());
        const Map2D* ma[] = {&a.brushData().icon, &a.brushData().mask, &a.brushData().lengthMap};
        const Map2D* mb[] = {&b.brushData().icon, &b.brushData().mask, &b.brushData().lengthMap};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mb[k]->width, ma[k]->width);
            EXPECT_EQ(mb[k]->height, ma[k]->height);
            EXPECT_EQ(mb[k]->channels, ma[k]->channels);
            EXPECT_EQ(mb[k]->data, ma[k]->data);
        }
        EXPECT_EQ(b.brushData().radial, a.brushData().radial);
        for (int k = 0; k < 4; ++k) {
            const Curve2D& ca = a.brushData().curves[k];
            const Curve2D& cb = b.brushData().curves[k];
            ASSERT_EQ(cb.segments.size(), ca.segments.size());
            for (size_t s = 0; s < ca.segments.size(); ++s) {
                EXPECT_EQ(cb.segments[s].start.x, ca.segments[s].start.x);
                EXPECT_EQ(cb.segments[s].start.y, ca.segments[s].start.y);
                // Tips are derived from start, direction and length, so they are compared within a
                // tolerance; the stored starts are compared exactly.
                EXPECT_NEAR(cb.segments[s].tip().x, ca.segments[s].tip().x, 1e-6);
                EXPECT_NEAR(cb.segments[s].tip().y, ca.segments[s].tip().y, 1e-6);
            }
        }
    }
    EXPECT_EQ(modeler(copy, "round").getBristlePoseStrength(), 0.75f);
    // What is not stored comes back as a new shape's default.
    flat.setNumSegments(9);
    BrushLibrary again;
    parse(again, write(lib));
    EXPECT_EQ(modeler(again, "flat").getNumSegments(), 5u);
    EXPECT_EQ(modeler(again, "flat").getBristleAbsoluteCount(), 100u);
}

TEST(BrushLibrary, ReadingMergesAndLaterRecordsWin)
{
    BrushLibrary source;
    std::string err;
    source.insertBrushID("a", err);
    source.insertBrushID("b", err);
    modeler(source, "a").setBrushName("first");
    modeler(source, "b").setBrushName("second");
    std::string file = write(source);
    // Rename the record "b" to "a" in place: the file now holds "a" twice.
    const size_t at = file.rfind(std::string("\x01\0\0\0b", 5));
    ASSERT_NE(at, std::string::npos);
    file[at + 4] = 'a';

    BrushLibrary lib;
    lib.insertBrushID("a", err);
    lib.insertBrushID("z", err);
    Modeler& z = modeler(lib, "z");
    // The stream's position does not matter: reading starts at its beginning.
    std::istringstream in(file);
    // The stream is left at its end before the read to show that the reader seeks back to the
    // beginning.
    in.seekg(0, std::ios::end);
    ASSERT_TRUE(lib.parseBrushLibrary_bin(in, err)) << err;
    // Reading merges: "z" stays as it was, and "a" takes the later of the two records, whose name
    // is "second".
    EXPECT_EQ(ids(lib), (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(modeler(lib, "a").getBrushName(), "second");
    // The object for "z" is still the same one, not a copy of it.
    EXPECT_EQ(&modeler(lib, "z"), &z);
}

TEST(BrushLibrary, CurvesOfNoneOrOnePointGetAUnitSegment)
{
    Fixture f = tinyFile();
    std::string bytes = f.bytes;
    // Curve 0 with no point and curve 1 with one point (5, 6) in place of
    // the first two curves of two points each.
    std::ostringstream curves;
    BinaryWriter w(curves);
    w.u32(0);
    w.u32(1);
    w.f32(5);
    w.f32(6);
    // The first two curve records, 2 x (4 + 16) = 40 bytes, become a record with no points
    // followed by one with the single point (5, 6).
    bytes.replace(f.at["curve 0"], 2 * (4 + 16), curves.str());

    BrushLibrary lib;
    ASSERT_EQ(parse(lib, bytes), "");
    const Curve2D* c = modeler(lib, "b1").brushData().curves;
    // A curve with no points reads as one segment of length 1 from the origin along x.
    ASSERT_EQ(c[0].segments.size(), 1u);
    EXPECT_EQ(c[0].segments[0].start.x, 0);
    EXPECT_EQ(c[0].segments[0].direction.x, 1);
    EXPECT_EQ(c[0].segments[0].length, 1);
    ASSERT_EQ(c[1].segments.size(), 1u);
    EXPECT_EQ(c[1].segments[0].start.x, 5);
    EXPECT_EQ(c[1].segments[0].start.y, 6);
    EXPECT_EQ(c[1].segments[0].length, 1);
    // A curve with one point becomes one unit segment starting at that point, so its total length
    // is 1.
    EXPECT_EQ(c[1].totalLength, 1);
}

TEST(BrushLibrary, EveryStrictPrefixIsRejectedWithoutChange)
{
    const Fixture f = tinyFile();
    {
        BrushLibrary lib;
        ASSERT_EQ(parse(lib, f.bytes), "");
        EXPECT_EQ(ids(lib), (std::vector<std::string>{"b1"}));
        EXPECT_EQ(modeler(lib, "b1").getBristlePoseStrength(), 0.25f);
    }
    Witness w;
    // Every cut from the empty file up to the file less its last byte must be refused.
    for (size_t n = 0; n < f.bytes.size(); ++n) {
        const std::string err = parse(w.lib, f.bytes.substr(0, n));
        // rfind with position 0 checks that the message starts with the reader's prefix.
        EXPECT_EQ(err.rfind("Cannot read brush collection: ", 0), 0u) << n << ": " << err;
        EXPECT_TRUE(w.unchanged()) << n;
    }

    // The same for a sample of the cuts through a full-size default shape.
    BrushLibrary big;
    std::string err;
    big.insertBrushID("round", err);
    const std::string file = write(big);
    // Cuts every 997 bytes through a file holding one default shape, plus the file less its last
    // byte below.
    for (size_t n = 0; n < file.size(); n += 997)
        EXPECT_NE(parse(w.lib, file.substr(0, n)), "") << n;
    EXPECT_NE(parse(w.lib, file.substr(0, file.size() - 1)), "");
    EXPECT_TRUE(w.unchanged());
}

TEST(BrushLibrary, CorruptCountsAndSizesAreRejected)
{
    const Fixture f = tinyFile();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* field;
        size_t offset; // bytes after the field's start
        uint32_t value;
        const char* reason; // part of the message
    } u32Cases[] = {
        {"library ID", 0, 0xffffffffu, "library ID"},
        {"count", 0, 0xffffffffu, "more than a collection may hold"},
        {"count", 0, (1u << 20) + 1, "more than a collection may hold"},
        {"count", 0, 2, "cannot fit"},
        {"brush ID", 0, 0x7fffffffu, "brush ID"},
        {"name", 0, 1000, "brush name"},
        {"icon", 0, 0xffffffffu, "icon"},
        {"mask", 0, 2, "smaller than 3 x 3 x 1"},
        {"mask", 4, 0, "smaller than 3 x 3 x 1"},
        {"mask", 8, 0, "smaller than 3 x 3 x 1"},
        {"length map", 4, 65536, "map pixels"},
        {"length map", 8, 0x80000000u, "more than a map may hold"},
        {"curve 0", 0, 0x20000000u, "more than a curve may hold"},
        {"curve 0", 0, 65536, "curve points"},
        {"other curve", 0, 0xffffffffu, "more than a curve may hold"},
    };
    Witness w;
    for (const auto& c : u32Cases) {
        std::string bytes = f.bytes;
        putU32(bytes, f.at.at(c.field) + c.offset, c.value);
        const std::string err = parse(w.lib, bytes);
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.field << " = " << c.value << ": " << err;
        EXPECT_TRUE(w.unchanged()) << c.field;
    }

    const struct {
        const char* field;
        size_t offset;
        float value;
    } floatCases[] = {
        {"curve 0", 4, nan}, {"other curve", 16, INFINITY}, {"pose strength", 0, nan}, {"pose strength", 0, -INFINITY},
    };
    for (const auto& c : floatCases) {
        std::string bytes = f.bytes;
        putF32(bytes, f.at.at(c.field) + c.offset, c.value);
        // Every case must name finiteness in the message.
        EXPECT_NE(parse(w.lib, bytes).find("finite"), std::string::npos) << c.field;
        EXPECT_TRUE(w.unchanged()) << c.field;
    }
}

// A refused record's ID is quoted as its first 24 bytes at most, each byte
// outside printable ASCII escaped, however long the ID.
TEST(BrushLibrary, ARefusedRecordQuotesAShortEscapedPrefixOfItsID)
{
    // An ID of the full allowed length, so the reader accepts it and the record fails later, at
    // the mask.
    const std::string controls(BrushLibrary::kMaxIDBytes, '\x01');
    const struct {
        std::string id, quoted;
    } cases[] = {
        {"b\\1\x7f", "\"b\\x5c1\\x7f\""},
        {std::string(24, 'a'), "\"" + std::string(24, 'a') + "\""},
        {std::string(25, 'a'), "\"" + std::string(24, 'a') + "...\""},
        {controls, "\"" + [] {
             std::string s;
             for (int i = 0; i < 24; ++i)
                 s += "\\x01";
             return s;
         }() + "...\""},
    };
    for (const auto& c : cases) {
        Fixture f = tinyFile();
        // A mask height of 2 makes the record fail after its ID has been read, so the message
        // quotes the ID.
        putU32(f.bytes, f.at.at("mask"), 2);
        std::ostringstream id;
        BinaryWriter(id).string(c.id);
        // Replaces the 6-byte "b1" record (its 4-byte length and 2 bytes) with the case's ID.
        f.bytes.replace(f.at.at("brush ID"), 4 + 2, id.str());
        BrushLibrary lib;
        EXPECT_EQ(parse(lib, f.bytes), "Cannot read brush collection: brush 1 of 1 (" + c.quoted +
                                          "): mask: map of 3 x 2 x 1 pixels is smaller than 3 x 3 x 1")
            << c.quoted;
    }
}

TEST(BrushLibrary, MapSizesWhoseProductWrapsAreRefused)
{
    // The fuzzer's find: one shape whose mask claims 4194304 x 4194304
    // pixels of 1048576 channels (2^64 bytes) and holds none. The product
    // wrapped to 0, the map passed with no pixels, and laying the shape out
    // read far outside them.
    std::ifstream in(QM_SOURCE_DIR "/tests/fuzz/corpus/tfxset/found_map_size_wrapping_to_zero", std::ios::binary);
    // Reads the whole file; a file that did not open gives an empty string, which the size check
    // then fails.
    const std::string found{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The size check makes sure the right file was read.
    ASSERT_EQ(found.size(), 235u);
    Witness w;
    EXPECT_EQ(parse(w.lib, found), "Cannot read brush collection: brush 1 of 1 (\"06_WrappedMask\"): mask: map of "
                                   "4194304 x 4194304 x 1048576 pixels is more than a map may hold (67108864 bytes)");
    EXPECT_TRUE(w.unchanged());

    // Products of 2^64 in each map of the small file, its pixels left in place.
    const Fixture f = tinyFile();
    const struct {
        const char* field;
        uint32_t height, width, channels;
    } cases[] = {
        {"icon", 1u << 21, 1u << 21, 1u << 22},
        {"mask", 1u << 22, 1u << 22, 1u << 20},
        {"length map", 1u << 20, 1u << 22, 1u << 22},
    };
    for (const auto& c : cases) {
        std::string bytes = f.bytes;
        putU32(bytes, f.at.at(c.field), c.height);
        putU32(bytes, f.at.at(c.field) + 4, c.width);
        putU32(bytes, f.at.at(c.field) + 8, c.channels);
        const std::string err = parse(w.lib, bytes);
        // The message names width before height, while the file stores height first, so the
        // expected text swaps the first two values.
        EXPECT_NE(err.find(std::string("(\"b1\"): ") + c.field + ": map of " + std::to_string(c.width) + " x "
                           + std::to_string(c.height) + " x " + std::to_string(c.channels)
                           + " pixels is more than a map may hold"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(w.unchanged()) << c.field;
    }
}

TEST(BrushLibrary, CurvePointsBeyondTheBoundsAreRefusedAndAcceptedOnesReadBack)
{
    // Curve 0 is replaced by the given points. A point of 2e19 used to be
    // accepted: its segment length overflowed to inf, the layout got 0
    // bristles and a NaN pose, and the file written back did not read.
    const Fixture f = tinyFile();
    // Builds the file with curve 0's 20-byte record replaced by a record of the given points.
    auto withCurve0 = [&f](const std::vector<Point2D>& points) {
        std::ostringstream curve;
        BinaryWriter w(curve);
        w.u32(uint32_t(points.size()));
        for (const Point2D& p : points) {
            w.f32(p.x);
            w.f32(p.y);
        }
        std::string bytes = f.bytes;
        bytes.replace(f.at.at("curve 0"), 4 + 16, curve.str());
        return bytes;
    };
    const std::vector<Point2D> refused[] = {
        {{0, 0}, {2e19f, 0}},
        {{0, 0}, {0, -3e38f}},
        {{-100.5f, 0}, {0, 0}},
        {{0, 0}, {1, 2}, {1, 100.01f}},
        {{99.5f, 0}}, // its unit segment would end at 100.5
    };
    Witness w;
    for (const auto& points : refused) {
        const std::string err = parse(w.lib, withCurve0(points));
        EXPECT_NE(err.find("brush 1 of 1 (\"b1\"): curve 0: curve "), std::string::npos) << err;
        // The bound applies to both coordinates, and points on it are accepted.
        EXPECT_NE(err.find("outside -100 .. 100"), std::string::npos) << err;
        EXPECT_TRUE(w.unchanged());
    }

    const std::vector<Point2D> accepted[] = {
        {{0, 0}, {100, 0}},
        {{-100, -100}, {100, 100}},
        {{100, 100}, {-100, -100}, {99.99999f, -99.99999f}},
        {{99, -100}},
        {{1e-30f, 0}, {0, 1e-30f}}, // a segment too short for a direction
        {},
    };
    for (const auto& points : accepted) {
        BrushLibrary first;
        ASSERT_EQ(parse(first, withCurve0(points)), "") << points.size();
        Modeler& m = modeler(first, "b1");
        // The lambda builds the layout, checks its count of 100 lines and hands back the first
        // line for the finiteness checks.
        for (const IBrush::vertex_t& v : [&] {
                 std::vector<std::vector<IBrush::vertex_t>> lines;
                 m.getBristleAbsolutePositions(lines);
                 EXPECT_EQ(lines.size(), 100u);
                 return lines.front();
             }())
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        const std::string once = write(first);
        BrushLibrary second;
        ASSERT_EQ(parse(second, once), "") << points.size();
        // Writing a read-back shape gives the same bytes as the first write.
        EXPECT_EQ(write(second), once);
    }
}

// A map may hold 2^26 bytes and a curve 65536 points: at each bound a file
// reads, one past it is refused with the bound named, before its data is
// read. (The bounds on the brush count and on the memory a whole collection
// may take are checked, with the heap measured, in
// brush_library_memory_check.)
TEST(BrushLibrary, MapsAndCurvesAreReadUpToTheirBounds)
{
    ASSERT_EQ(Map2D::kMaxBytes, uint64_t(1) << 26);
    ASSERT_EQ(Curve2D::kMaxPoints, 65536u);
    const Fixture f = tinyFile();
    // The file with the field's record (size and count fields included)
    // replaced by `record`.
    auto with = [&f](const char* field, size_t recordBytes, const std::string& record) {
        std::string bytes = f.bytes;
        bytes.replace(f.at.at(field), recordBytes, record);
        return bytes;
    };
    auto mask = [](uint32_t height, uint32_t width, uint32_t channels, uint64_t pixels) {
        std::ostringstream out;
        BinaryWriter w(out);
        w.u32(height);
        w.u32(width);
        w.u32(channels);
        // The pixels follow the header; a pixel count of 0 leaves only the header, so a refusal
        // must come before any pixel is read.
        return out.str() + std::string(size_t(pixels), '\xff');
    };
    auto curve = [](uint32_t points) {
        std::ostringstream out;
        BinaryWriter w(out);
        w.u32(points);
        for (uint32_t i = 0; i < points; ++i) {
            // Points cycle through x = 0, 1 and 2 at y = -0.5, inside the coordinate bounds.
            w.f32(float(i % 3));
            w.f32(-0.5f);
        }
        return out.str();
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* error; // empty: accepted
    } cases[] = {
        {"mask at the bound", with("mask", 12 + 9, mask(4096, 4096, 4, uint64_t(1) << 26)), ""},
        {"mask one byte past", with("mask", 12 + 9, mask(5, 13421773, 1, 0)),
         "brush 1 of 1 (\"b1\"): mask: map of 13421773 x 5 x 1 pixels is more than a map may hold (67108864 bytes)"},
        {"curve at the bound", with("curve 0", 4 + 16, curve(65536)), ""},
        {"curve one point past", with("curve 0", 4 + 16, curve(65537)),
         "brush 1 of 1 (\"b1\"): curve 0: 65537 points are more than a curve may hold (65536)"},
    };
    Witness w;
    for (const auto& c : cases) {
        if (*c.error) {
            EXPECT_EQ(parse(w.lib, c.bytes), std::string("Cannot read brush collection: ") + c.error) << c.what;
            EXPECT_TRUE(w.unchanged()) << c.what;
            continue;
        }
        BrushLibrary lib;
        ASSERT_EQ(parse(lib, c.bytes), "") << c.what;
        const Modeler::_Brush& b = modeler(lib, "b1").brushData();
        // The first letter tells the mask cases from the curve cases.
        if (c.what[0] == 'm') {
            EXPECT_EQ(b.mask.data.size(), size_t(1) << 26) << c.what;
            EXPECT_EQ(b.mask.data.back(), 255) << c.what;
        } else {
            // N points make N - 1 segments, so 65536 points give 65535; the last segment starts at
            // point 65534, whose x is 65534 % 3 = 2.
            ASSERT_EQ(b.curves[0].segments.size(), 65535u) << c.what;
            EXPECT_EQ(b.curves[0].segments.back().start.x, float(65534 % 3)) << c.what;
        }
    }
}

// IDs and names of up to kMaxIDBytes (kMaxNameBytes) read and write back;
// one byte more is refused, with the bound named, by the reader before the
// bytes are read and by the writers before anything is written.
TEST(BrushLibrary, IDsAndNamesAreReadAndWrittenUpToTheirBound)
{
    ASSERT_EQ(BrushLibrary::kMaxIDBytes, 128u);
    ASSERT_EQ(Modeler::kMaxNameBytes, 128u);
    const Fixture f = tinyFile();
    const struct {
        const char* field;
        size_t recordBytes; // of the tiny file's string there
        std::string where;  // in the reader's message
        std::function<void(BrushLibrary&, const std::string&)> set;
        std::function<std::string(BrushLibrary&)> get;
    } cases[] = {
        {"library ID", 4 + 3, "", [](BrushLibrary& l, const std::string& s) { l.setLibraryID(s); },
         [](BrushLibrary& l) { return l.getLibraryID(); }},
        {"library name", 4 + 4, "", [](BrushLibrary& l, const std::string& s) { l.setLibraryName(s); },
         [](BrushLibrary& l) { return l.getLibraryName(); }},
        {"brush ID", 4 + 2, "brush 1 of 1: ",
         [](BrushLibrary& l, const std::string& s) {
             std::string err;
             EXPECT_TRUE(l.renameBrushID("b1", s, err)) << err;
         },
         [](BrushLibrary& l) { return ids(l).at(0); }},
        {"name", 4 + 1, "brush 1 of 1 (\"b1\"): ",
         [](BrushLibrary& l, const std::string& s) { modeler(l, "b1").setBrushName(s); },
         [](BrushLibrary& l) { return modeler(l, "b1").getBrushName(); }},
    };
    for (const auto& c : cases) {
        // The "name" field is reported as "brush name"; the other fields are reported by their own
        // names.
        const std::string what = std::string("the ") + (c.field[0] == 'n' ? "brush name" : c.field);
        // 128 bytes is the bound and must read and write; 129 must be refused by the reader and by
        // the writer alike.
        for (uint32_t n : {128u, 129u}) {
            const std::string text(n, 'x');
            std::ostringstream record;
            BinaryWriter(record).string(text);
            std::string bytes = f.bytes;
            bytes.replace(f.at.at(c.field), c.recordBytes, record.str());
            BrushLibrary read;
            const std::string err = parse(read, bytes);
            BrushLibrary lib;
            // The insert's message is not needed: the collection is new, so "b1" cannot clash.
            std::string ignored;
            lib.insertBrushID("b1", ignored);
            c.set(lib, text);
            std::ostringstream out;
            std::string written;
            const bool ok = lib.writeBrushLibrary_bin(1, out, written);
            if (n == 128) {
                EXPECT_EQ(err, "") << c.field;
                EXPECT_EQ(c.get(read), text) << c.field;
                ASSERT_TRUE(ok) << c.field << ": " << written;
                BrushLibrary back;
                ASSERT_EQ(parse(back, out.str()), "") << c.field;
                EXPECT_EQ(c.get(back), text) << c.field;
                continue;
            }
            const std::string tooLong = what + " of 129 bytes is longer than it may be (128 bytes)";
            EXPECT_EQ(err, "Cannot read brush collection: " + c.where + tooLong);
            EXPECT_FALSE(ok) << c.field;
            // The writer quotes a brush ID of 129 bytes as its first 24 bytes and "..."; the other
            // fields belong to brush "b1".
            const std::string brush = c.field == std::string("brush ID") ? "\"" + text.substr(0, 24) + "...\"" : "\"b1\"";
            EXPECT_EQ(written, "Cannot write brush collection: " + (c.where.empty() ? "" : "brush " + brush + ": ")
                                   + tooLong);
            // The length check happens before anything is written, so the stream stays empty.
            EXPECT_EQ(out.str(), "") << "nothing written";
        }
    }
    // A shape written alone is held to its bound as well.
    Modeler shape;
    // Modeler::save_bin applies the same name bound and quotes the name, shortened to 24 bytes.
    shape.setBrushName(std::string(129, 'x'));
    std::ostringstream out;
    std::string err;
    EXPECT_FALSE(shape.save_bin(1, out, err));
    EXPECT_EQ(err, "Cannot write brush shape \"" + std::string(24, 'x')
                       + "...\": the brush name of 129 bytes is longer than it may be (128 bytes)");
    EXPECT_EQ(out.str(), "");
}

TEST(BrushLibrary, ShapesThatWouldNotReadBackAreNotWritten)
{
    BrushLibrary lib;
    std::string err;
    lib.insertBrushID("a", err);
    lib.insertBrushID("b", err);
    const std::string good = write(lib);
    Modeler& b = modeler(lib, "b");
    // Curve 3 is saved so that it can be restored after the bad values are tried.
    const Curve2D kept = b.brushData().curves[3];
    // 1e6 lies outside the coordinate bounds and NaN is not finite; neither may be written.
    for (Point2D far : {Point2D{0, 1e6f}, Point2D{NAN, 0}}) {
        b.brushData().curves[3].create({{0, 0}, far});
        std::stringstream out;
        // The writer reports through err only and prints nothing to standard error.
        EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(lib.writeBrushLibrary_bin(1, out, err)); }), "");
        EXPECT_EQ(err.rfind("Cannot write brush collection: brush \"b\": curve 3: curve ", 0), 0u) << err;
        EXPECT_EQ(out.str(), "") << "nothing written";
        // A shape written on its own is refused in the same way.
        stderrOf([&] { EXPECT_FALSE(b.save_bin(1, out, err)); });
        EXPECT_EQ(out.str(), "");
    }
    b.brushData().curves[3] = kept;
    // Once the curve is restored the file matches the one written before, so the refused writes
    // changed nothing.
    EXPECT_TRUE(write(lib) == good);

    // A curve or a map past what the reader takes.
    const struct {
        std::function<void(Modeler::_Brush&)> change;
        std::string error;
    } tooLarge[] = {
        {[](Modeler::_Brush& d) { d.curves[2].create(std::vector<Point2D>(Curve2D::kMaxPoints + 1, Point2D{1, 1})); },
         "curve 2: 65537 points are more than a curve may hold (65536)"},
        {[](Modeler::_Brush& d) { d.mask = Map2D(5, 13421773, 1); },
         "mask: map of 67108865 bytes is more than a map may hold (67108864 bytes)"},
    };
    for (const auto& c : tooLarge) {
        // Each change is undone by copying the saved shape back.
        const Modeler::_Brush before = b.brushData();
        c.change(b.brushData());
        std::stringstream out;
        EXPECT_FALSE(lib.writeBrushLibrary_bin(1, out, err));
        EXPECT_EQ(err, "Cannot write brush collection: brush \"b\": " + c.error);
        EXPECT_EQ(out.str(), "") << "nothing written";
        b.brushData() = before;
    }
    // One point and one byte fewer write and read back.
    b.brushData().curves[2].create(std::vector<Point2D>(Curve2D::kMaxPoints, Point2D{1, 1}));
    // 4 x 16777216 = 2^26 bytes, exactly the map bound.
    b.brushData().mask = Map2D(4, 16777216, 1, 255);
    BrushLibrary back;
    ASSERT_EQ(parse(back, write(lib)), "");
    // 65536 points read back as 65535 segments.
    EXPECT_EQ(modeler(back, "b").brushData().curves[2].segments.size(), size_t(Curve2D::kMaxPoints - 1));
    EXPECT_EQ(modeler(back, "b").brushData().mask.data.size(), size_t(Map2D::kMaxBytes));
}

TEST(BrushLibrary, RandomDamageNeverCrashesOrHalfLoads)
{
    const Fixture f = tinyFile();
    std::mt19937 rng(20261212);
    Witness w;
    int rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = f.bytes;
        // Between one and four bytes are replaced, each at a random position with a random value.
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[rng() % bytes.size()] = char(rng() & 0xff);
        BrushLibrary fresh;
        if (parse(fresh, bytes).empty()) {
            // What is accepted is written so that it reads back.
            BrushLibrary again;
            // A damaged file that is accepted must still write out as a file that reads.
            ASSERT_EQ(parse(again, write(fresh)), "") << round;
            continue;
        }
        ++rejected;
        EXPECT_NE(parse(w.lib, bytes), "");
        // A refused file must leave the witness exactly as it was.
        ASSERT_TRUE(w.unchanged()) << round;
    }
    // Unless enough rounds are refused, the damage never reached the checks and the loop proves
    // little.
    EXPECT_GT(rejected, 100); // the damage did reach the checks
}

TEST(BrushLibrary, WriteErrorsAreReported)
{
    BrushLibrary lib;
    std::string err;
    lib.insertBrushID("round", err);
    // Each limit stops the write at a different byte, from the very first onward; every one must
    // give the same message.
    for (size_t limit : {size_t(0), size_t(3), size_t(100), size_t(40000)}) {
        LimitedBuf buf(limit);
        std::ostream out(&buf);
        EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(lib.writeBrushLibrary_bin(1, out, err)) << limit; }), "");
        EXPECT_EQ(err, "Cannot write brush collection: write error") << limit;
    }

    // A stream with no buffer starts out bad, so the write must fail without touching any buffer.
    std::ostream broken(nullptr);
    stderrOf([&] { EXPECT_FALSE(lib.writeBrushLibrary_bin(1, broken, err)); });
    EXPECT_NE(err, "");
}

TEST(BrushLibrary, ShippedCollectionHoldsTheDefaultShapeSixth)
{
    std::ifstream in(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    BrushLibrary lib;
    std::string err;
    ASSERT_TRUE(lib.parseBrushLibrary_bin(in, err)) << err;
    const std::vector<std::string> all = ids(lib);
    ASSERT_GE(all.size(), 8u);
    // all[5] is the sixth ID in byte order.
    const Modeler& sixth = modeler(lib, all[5]);
    const Modeler standard;
    EXPECT_TRUE(sixth.brushData().radial);
    // Its mask and length map must match those of a default-constructed shape byte for byte.
    EXPECT_EQ(sixth.brushData().mask.data, standard.brushData().mask.data);
    EXPECT_EQ(sixth.brushData().lengthMap.data, standard.brushData().lengthMap.data);
    EXPECT_NEAR(sixth.brushData().curves[0].segments[0].length, 2, 1e-5);
}

namespace {

// FNV-1a over the bytes of every layout the program and the file's defaults
// ask of a shape: seed 0, 5 segments at densities 0.01, 0.1, 0.5 and 1
// (1, 10, 50 and 100 bristles), and 1 and 10 segments at density 1. The
// bristle thickness (the roots' spacing) is folded in too.
uint64_t layoutDigest(const Modeler& stored)
{
    // The 64-bit FNV-1a offset basis; the multiplier below is the 64-bit FNV prime.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    const struct {
        unsigned segments;
        float density;
    } settings[] = {{5, 0.01f}, {5, 0.1f}, {5, 0.5f}, {5, 1}, {1, 1}, {10, 1}};
    for (const auto& s : settings) {
        // Each setting works on a copy, so the stored shape's settings are not changed.
        Modeler m(stored);
        m.setNumSegments(s.segments);
        m.setBristleDensity(s.density);
        std::vector<std::vector<IBrush::vertex_t>> lines;
        m.getBristleAbsolutePositions(lines);
        const uint64_t count = lines.size();
        // Counts are mixed before the bytes, so the same vertices split into lines in another way
        // give another digest.
        mix(&count, sizeof count);
        for (const auto& line : lines) {
            const uint64_t vertices = line.size();
            mix(&vertices, sizeof vertices);
            // Mixes the raw bytes of the vertices, so any change in a coordinate's bits changes
            // the digest.
            mix(line.data(), line.size() * sizeof(IBrush::vertex_t));
        }
        const float thickness = m.getBristleAbsoluteThickness();
        mix(&thickness, sizeof thickness);
    }
    return h;
}

// FNV-1a over everything a shape read from a file holds or reports before
// any layout is built: name, index, the three maps with their sizes, the
// profile flag, every curve segment, the pose strength, the parameters the
// file does not store, and the absolute bristle length of its layout.
uint64_t shapeDigest(const Modeler& stored)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    // Mixes the bytes of a copy of v, so its type's size counts; sizes are cast to uint64_t to fix
    // their width.
    auto value = [&mix](auto v) { mix(&v, sizeof v); };
    const Modeler::_Brush& b = stored.brushData();
    const std::string name = stored.getBrushName();
    value(uint64_t(name.size()));
    mix(name.data(), name.size());
    value(stored.getBrushIndex());
    for (const Map2D* map : {&b.icon, &b.mask, &b.lengthMap}) {
        value(map->width);
        value(map->height);
        value(map->channels);
        value(uint64_t(map->data.size()));
        mix(map->data.data(), map->data.size());
    }
    value(b.radial);
    // The number of polylines is mixed before any layout has been asked for.
    value(uint64_t(b.polylines.size()));
    for (const Curve2D& c : b.curves) {
        value(c.totalLength);
        value(uint64_t(c.segments.size()));
        for (const Segment2D& s : c.segments) {
            value(s.start.x);
            value(s.start.y);
            value(s.direction.x);
            value(s.direction.y);
            value(s.length);
        }
    }
    value(stored.getBristlePoseStrength());
    value(stored.getMaxBristleCount());
    value(stored.getNumSegments());
    for (float f : {stored.getBrushSize(), stored.getBristleLength(), stored.getBristleDensity(),
                    stored.getBristleThickness(), stored.getBristleStiffness(), stored.getBristleClumping()})
        value(f);
    // The length is asked of a copy, so the stored shape is left as it was read.
    Modeler laidOut(stored);
    value(laidOut.getBristleAbsoluteLength());
    return h;
}

} // namespace

TEST(BrushLibrary, ShippedShapesReadExactlyAsRecorded)
{
    // Digests of the shipped shapes as the reader gave them when each shape
    // was first built as the default shape and then overwritten by its
    // record; a reader that builds a shape from its record alone must give
    // the same.
    const std::map<std::string, uint64_t> recorded = {
        {"01_flat", 0x428965cb77d5bd7cull},
        {"02_fan", 0xaa6762b2a0578c4bull},
        {"03_filbert", 0x28939cc03754334bull},
        {"04_angular", 0x7ace82f5d21dc20eull},
        {"05_round_blunt", 0x291fa1504de4f539ull},
        {"06_round", 0x7d63f2724429039full},
        {"07_round_pointed", 0x170d4fb3ff4fd834ull},
        {"08_splayed", 0x6baf277c92a51c38ull},
    };
    std::ifstream in(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset", std::ios::binary);
    BrushLibrary lib;
    std::string err;
    ASSERT_TRUE(lib.parseBrushLibrary_bin(in, err)) << err;
    EXPECT_EQ(lib.getLibraryID(), "01_QuillmateBristleBrushes");
    std::map<std::string, uint64_t> digests;
    for (const std::string& id : ids(lib))
        digests[id] = shapeDigest(modeler(lib, id));
    // Comparing the maps also fails on a missing or an extra ID, not only on a changed digest.
    EXPECT_EQ(digests, recorded);
}

TEST(BrushLibrary, ShippedShapesLayOutExactlyAsRecorded)
{
    // Digests of the layouts the shipped shapes gave when they were made;
    // any change in how roots are drawn or bristles grown shows up here.
    const std::map<std::string, uint64_t> recorded = {
        {"01_flat", 0x61ae9e2f9a996ff6ull},
        {"02_fan", 0x98a6957808e5fe07ull},
        {"03_filbert", 0x4ba336e6385aeaacull},
        {"04_angular", 0x4ae767ec2db9cda6ull},
        {"05_round_blunt", 0x0c3b1cd53bbdbf31ull},
        {"06_round", 0xc31709d616655b80ull},
        {"07_round_pointed", 0x9036e8da1308c350ull},
        {"08_splayed", 0xbad9e6e99a3c4a79ull},
    };
    std::ifstream in(QM_SOURCE_DIR "/data/BristleBrushCollection_QR7.tfxset", std::ios::binary);
    BrushLibrary lib;
    std::string err;
    ASSERT_TRUE(lib.parseBrushLibrary_bin(in, err)) << err;
    std::map<std::string, uint64_t> digests;
    for (const std::string& id : ids(lib))
        digests[id] = layoutDigest(modeler(lib, id));
    // Layouts are built from copies with fixed settings (layoutDigest), so the digests depend only
    // on the stored shapes and on how a layout is built.
    EXPECT_EQ(digests, recorded);
}
