#include "BinaryIO.h"

#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

namespace tuftix_0000000110000 {

BinaryReader::BinaryReader(std::istream& in) : _in(&in), _remaining(0)
{
    const std::istream::pos_type here = in.tellg();
    if (here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = in.tellg();
        in.seekg(here);
        if (end != std::istream::pos_type(-1) && in) {
            _remaining = end > here ? uint64_t(end - here) : 0;
            return;
        }
    }
    // A pipe or similar: take what it holds so the size is known.
    in.clear();
    _copy = std::make_unique<std::istringstream>(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    _in = _copy.get();
    _remaining = _copy->str().size();
}

bool BinaryReader::need(uint64_t n, const char* what, std::string& err) const
{
    if (n <= _remaining)
        return true;
    err = std::string("the data ends in ") + what + " (" + std::to_string(n) + " bytes needed, "
        + std::to_string(_remaining) + " left)";
    return false;
}

bool BinaryReader::bytes(void* dst, size_t n, const char* what, std::string& err)
{
    if (!need(n, what, err))
        return false;
    _in->read(static_cast<char*>(dst), std::streamsize(n));
    if (size_t(_in->gcount()) != n) {
        err = std::string("read error in ") + what;
        _remaining = 0;
        return false;
    }
    _remaining -= n;
    return true;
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

bool BinaryReader::string(std::string& s, const char* what, std::string& err)
{
    uint32_t n;
    if (!u32(n, what, err) || !need(n, what, err))
        return false;
    std::string text(n, '\0');
    if (!bytes(&text[0], n, what, err))
        return false;
    s.swap(text);
    return true;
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
    return BinaryReader(in).string(s, "a string", err);
}

} // namespace tuftix_0000000110000
