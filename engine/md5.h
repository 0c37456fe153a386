// MD5 (RFC 1321) with lowercase hexadecimal text output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace heyu {

// The 32 lowercase hex digits of the MD5 of `length` bytes at `data`; a length of 0 or less
// digests the empty input.
std::string MD5Hex(const void* data, std::int32_t length);

// Incremental form: Md5 md5; md5.update(a, n); md5.update(b, m); md5.hexDigest();
class Md5 {
public:
    Md5();
    void update(const void* data, std::size_t length);
    // Finishes the digest; the object must be reset() before it is fed again.
    void digest(unsigned char out[16]);
    std::string hexDigest();
    void reset();

private:
    std::uint32_t m_state[4];
    std::uint64_t m_bytes;
    unsigned char m_buffer[64];
};

// Renders 16 digest bytes as 32 lowercase hex digits.
std::string ToHex(const unsigned char digest[16]);

} // namespace heyu
