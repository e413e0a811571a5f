// Little-endian binary records of the brush collection file: fixed-size
// integers and floats, byte blocks and counted strings.
//
// The reader knows how many bytes remain in its stream, so a parser can test
// every count and size read from a file against the data that is actually
// there before it allocates anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

namespace tuftix_0000000110000 {

class BinaryReader {
public:
    // Reads from the stream's current position to its end. A stream that
    // cannot report its size is first copied into memory.
    explicit BinaryReader(std::istream& in);

    uint64_t remaining() const { return _remaining; }

    // Sets err and answers false when fewer than n bytes remain; `what`
    // names the data being read.
    bool need(uint64_t n, const char* what, std::string& err) const;

    // Each read answers false, with a message in err, when the data ends
    // first or the stream fails; a failed reader is not read from again.
    bool u8(uint8_t& v, const char* what, std::string& err);
    bool u32(uint32_t& v, const char* what, std::string& err);
    bool i32(int32_t& v, const char* what, std::string& err);
    bool f32(float& v, const char* what, std::string& err);
    bool bytes(void* dst, size_t n, const char* what, std::string& err);
    // A u32 byte count followed by that many bytes.
    bool string(std::string& s, const char* what, std::string& err);

private:
    std::unique_ptr<std::istringstream> _copy;
    std::istream* _in;
    uint64_t _remaining;
};

class BinaryWriter {
public:
    explicit BinaryWriter(std::ostream& out) : _out(out) {}

    void u8(uint8_t v);
    void u32(uint32_t v);
    void i32(int32_t v);
    void f32(float v);
    void bytes(const void* src, size_t n);
    // A u32 byte count followed by the bytes, no terminator.
    void string(const std::string& s);

    // False once any write has failed.
    bool good() const;

private:
    std::ostream& _out;
};

// The collection file's string record on a plain stream.
void writeString(const std::string& s, std::ostream& out);
// False, with s unchanged, when the count runs past the end of the data.
bool readString(std::string& s, std::istream& in);

} // namespace tuftix_0000000110000
