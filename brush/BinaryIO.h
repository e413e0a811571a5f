// Little-endian binary records of the brush collection file: fixed-size
// integers and floats, byte blocks and counted strings.
//
// The reader reads its stream once, as it comes, and allocates in
// proportion to the data that is there, not to the sizes the data claims:
// on a stream that can tell its size (a file) every count and size read
// from it is checked against the bytes left before anything is allocated;
// on one that cannot (a pipe), a block grows, doubling, only as its bytes
// arrive. A reader may also be given the most memory that what it reads may
// take; a read that would pass it is refused before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tuftix_0000000110000 {

class BinaryReader {
public:
    // Reads from the stream's current position to its end.
    explicit BinaryReader(std::istream& in);

    // The bytes left; UINT64_MAX when the stream cannot tell its size.
    uint64_t remaining() const { return _remaining; }

    // Sets err and answers false when fewer than n bytes are known to
    // remain; `what` names the data being read.
    bool need(uint64_t n, const char* what, std::string& err) const;

    // From now on, what is read may take at most `bytes` of memory: each
    // block (and so each string) takes its size, and a caller that builds
    // something larger from what it reads takes its cost with take().
    // Unbounded until set.
    void limitMemory(uint64_t bytes);
    // Draws `bytes` from the memory left; sets err and answers false, taking
    // nothing, when they are more than is left.
    bool take(uint64_t bytes, const char* what, std::string& err);

    // Each read answers false, with a message in err, when the data ends
    // first or the stream fails; a failed reader is not read from again.
    bool u8(uint8_t& v, const char* what, std::string& err);
    bool u32(uint32_t& v, const char* what, std::string& err);
    bool i32(int32_t& v, const char* what, std::string& err);
    bool f32(float& v, const char* what, std::string& err);
    bool bytes(void* dst, size_t n, const char* what, std::string& err);
    // n bytes into a block of its own; `out` is unchanged on failure.
    bool block(std::vector<unsigned char>& out, uint64_t n, const char* what, std::string& err);
    // A u32 byte count followed by that many bytes; a count over maxBytes
    // is refused before the bytes are read.
    bool string(std::string& s, const char* what, std::string& err, uint32_t maxBytes = UINT32_MAX);

private:
    template <typename Block>
    bool readBlock(Block& out, uint64_t n, const char* what, std::string& err);
    bool endsIn(const char* what, uint64_t n, uint64_t got, std::string& err);

    std::istream* _in;
    bool _sized;
    uint64_t _remaining;
    uint64_t _memoryLimit = UINT64_MAX;
    uint64_t _memoryLeft = UINT64_MAX;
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

// False, with the reason in err, when s is longer than maxBytes: the
// reader's string() would refuse it. `what` names it, as for the reader.
bool checkStringLength(const std::string& s, uint32_t maxBytes, const char* what, std::string& err);

// Bytes read from a file as a message quotes them: in double quotes, at
// most the first 24, each outside printable ASCII (and the backslash) as
// \xHH, with "..." after a longer text, so that a damaged file neither
// floods nor garbles the message.
std::string quotedForMessage(const std::string& bytes);

// The collection file's string record on a plain stream.
void writeString(const std::string& s, std::ostream& out);
// False, with s unchanged, when the count runs past the end of the data.
bool readString(std::string& s, std::istream& in);

} // namespace tuftix_0000000110000
