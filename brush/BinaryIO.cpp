/*
 * Reads and writes the collection file's little-endian records. The reader's constructor sizes the
 * stream once by seeking to its end and back. From then on every read first asks need() whether
 * the bytes can be there, and blocks and strings also draw their size from the memory budget
 * through take() before anything is allocated. A short read goes through endsIn(), which leaves
 * the reader sized with nothing remaining, so every later read is refused by need(). The writer
 * emits the same layout: fixed four-byte values and a count before each string's bytes.
 */
#include "BinaryIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

namespace tuftix_0000000110000 {

// Any failure to tell or seek leaves _sized false and _remaining at UINT64_MAX. An end before the
// current position counts as zero bytes left.
BinaryReader::BinaryReader(std::istream& in) : _in(&in), _sized(false), _remaining(UINT64_MAX)
{
    const std::istream::pos_type here = in.tellg();
    if (here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = in.tellg();
        in.seekg(here);
        if (end != std::istream::pos_type(-1) && in) {
            _sized = true;
            _remaining = end > here ? uint64_t(end - here) : 0;
            return;
        }
    }
    // A pipe or similar: read as the bytes come.
    in.clear();
}

bool BinaryReader::need(uint64_t n, const char* what, std::string& err) const
{
    // On an unsized stream _remaining is UINT64_MAX, so every request passes here and the read
    // itself finds the end.
    if (n <= _remaining)
        return true;
    err = std::string("the data ends in ") + what + " (" + std::to_string(n) + " bytes needed, "
        + std::to_string(_remaining) + " left)";
    return false;
}

void BinaryReader::limitMemory(uint64_t bytes)
{
    _memoryLimit = bytes;
    _memoryLeft = bytes;
}

bool BinaryReader::take(uint64_t bytes, const char* what, std::string& err)
{
    // With a limit of 100, taking 60 leaves 40; a later take of 50 is refused and the 40 stay as
    // they were.
    if (bytes <= _memoryLeft) {
        _memoryLeft -= bytes;
        return true;
    }
    err = std::string(what) + " (" + std::to_string(bytes) + " bytes) would take the collection past the memory it may use ("
        + std::to_string(_memoryLimit) + " bytes)";
    return false;
}

bool BinaryReader::endsIn(const char* what, uint64_t n, uint64_t got, std::string& err)
{
    // On a sized stream need() already vouched for the bytes, so a short read is a stream fault.
    // Otherwise it is the data's real end. Setting _remaining to 0 with _sized true makes need()
    // refuse every later read.
    if (_sized) {
        err = std::string("read error in ") + what;
    } else {
        err = std::string("the data ends in ") + what + " (" + std::to_string(n) + " bytes needed, "
            + std::to_string(got) + " left)";
        _sized = true;
    }
    _remaining = 0;
    return false;
}

bool BinaryReader::bytes(void* dst, size_t n, const char* what, std::string& err)
{
    if (!need(n, what, err))
        return false;
    _in->read(static_cast<char*>(dst), std::streamsize(n));
    const uint64_t got = uint64_t(_in->gcount());
    if (got != n)
        return endsIn(what, n, got, err);
    // Only a sized reader counts down; an unsized one keeps UINT64_MAX.
    if (_sized)
        _remaining -= n;
    return true;
}

template <typename Block>
bool BinaryReader::readBlock(Block& out, uint64_t n, const char* what, std::string& err)
{
    // Both checks come before the Block is sized, so a huge claimed size is refused without
    // allocating.
    if (!need(n, what, err) || !take(n, what, err))
        return false;
    Block data;
    if (_sized) {
        data.resize(size_t(n));
        if (!bytes(data.data(), data.size(), what, err))
            return false;
        // The result is swapped in only after every byte arrived, leaving out untouched on any
        // failure.
        out.swap(data);
        return true;
    }
    // The size is not known to be there: the block doubles as its bytes
    // arrive, so a false size costs memory in proportion to the data that
    // is there (a few times it at most), not to the size.
    constexpr uint64_t kFirstChunk = 64 * 1024;
    while (data.size() < n) {
        const size_t have = data.size();
        // For n = 200000 the chunks are 65536 (the first chunk), 65536 (doubling to 131072), then
        // 68928, the remainder, which ends exactly at n.
        const size_t more = size_t(std::min<uint64_t>(n - have, std::max<uint64_t>(have, kFirstChunk)));
        data.reserve(have + more); // no more than the block will hold once read
        data.resize(have + more);
        _in->read(reinterpret_cast<char*>(data.data() + have), std::streamsize(more));
        const uint64_t got = uint64_t(_in->gcount());
        if (got != more)
            return endsIn(what, n, have + got, err);
    }
    out.swap(data);
    return true;
}

bool BinaryReader::block(std::vector<unsigned char>& out, uint64_t n, const char* what, std::string& err)
{
    return readBlock(out, n, what, err);
}

bool BinaryReader::u8(uint8_t& v, const char* what, std::string& err)
{
    return bytes(&v, 1, what, err);
}

bool BinaryReader::u32(uint32_t& v, const char* what, std::string& err)
{
    unsigned char b[4];
    if (!bytes(b, 4, what, err))
        return false;
    // Byte 0 is the least significant, matching BinaryWriter::u32.
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

namespace {

// A signed integer or float read as the bits of a u32.
template <typename T>
bool readBits(BinaryReader& in, T& v, const char* what, std::string& err)
{
    static_assert(sizeof(T) == 4, "32-bit values only");
    uint32_t u;
    if (!in.u32(u, what, err))
        return false;
    // memcpy carries the raw bits over without a numeric conversion.
    std::memcpy(&v, &u, 4);
    return true;
}

template <typename T>
uint32_t bitsOf(T v)
{
    static_assert(sizeof(T) == 4, "32-bit values only");
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

} // namespace

bool BinaryReader::i32(int32_t& v, const char* what, std::string& err)
{
    return readBits(*this, v, what, err);
}

bool BinaryReader::f32(float& v, const char* what, std::string& err)
{
    return readBits(*this, v, what, err);
}

namespace {

std::string tooLong(const char* what, uint64_t n, uint32_t maxBytes)
{
    return std::string(what) + " of " + std::to_string(n) + " bytes is longer than it may be ("
        + std::to_string(maxBytes) + " bytes)";
}

} // namespace

bool BinaryReader::string(std::string& s, const char* what, std::string& err, uint32_t maxBytes)
{
    uint32_t n;
    if (!u32(n, what, err))
        return false;
    // The count is checked before readBlock, so an oversized count allocates nothing and reads no
    // further.
    if (n > maxBytes) {
        err = tooLong(what, n, maxBytes);
        return false;
    }
    return readBlock(s, n, what, err);
}

void BinaryWriter::bytes(const void* src, size_t n)
{
    _out.write(static_cast<const char*>(src), std::streamsize(n));
}

void BinaryWriter::u8(uint8_t v)
{
    bytes(&v, 1);
}

void BinaryWriter::u32(uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    bytes(b, 4);
}

void BinaryWriter::i32(int32_t v)
{
    u32(bitsOf(v));
}

void BinaryWriter::f32(float v)
{
    u32(bitsOf(v));
}

void BinaryWriter::string(const std::string& s)
{
    if (s.size() > UINT32_MAX) {
        // Setting failbit makes good() report the failure; nothing at all is written for this
        // string.
        _out.setstate(std::ios::failbit); // the count field cannot hold it
        return;
    }
    u32(uint32_t(s.size()));
    bytes(s.data(), s.size());
}

bool BinaryWriter::good() const
{
    return bool(_out);
}

void writeString(const std::string& s, std::ostream& out)
{
    BinaryWriter(out).string(s);
}

bool readString(std::string& s, std::istream& in)
{
    std::string err;
    // The reason in err is dropped; callers learn only success or failure.
    return BinaryReader(in).string(s, "a string", err);
}

bool checkStringLength(const std::string& s, uint32_t maxBytes, const char* what, std::string& err)
{
    if (s.size() <= maxBytes)
        return true;
    err = tooLong(what, s.size(), maxBytes);
    return false;
}

std::string quotedForMessage(const std::string& bytes)
{
    constexpr size_t kMaxQuoted = 24;
    std::string s = "\"";
    for (size_t i = 0; i < bytes.size() && i < kMaxQuoted; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Only printable ASCII is copied as is. The backslash is escaped too, so a literal "\x" in
        // the data cannot pass for an escape. Byte 0x0a becomes \x0a.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            s += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    // A 30-byte input shows its first 24 bytes followed by ...", while an input of exactly 24
    // bytes gets a plain closing quote.
    return s + (bytes.size() > kMaxQuoted ? "...\"" : "\"");
}

} // namespace tuftix_0000000110000
