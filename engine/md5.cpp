#include "engine/md5.h"

#include <cstring>

namespace heyu {

namespace {

// The block words are read little-endian; on a little-endian host that is a plain load.
inline std::uint32_t LoadLe32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void StoreLe32(unsigned char* p, std::uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

inline std::uint32_t Rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

// The round functions in the forms with the shortest dependency on b, the value computed by the
// step before: F and I need two operations after b is known, G (split into two additions) and H
// one. Everything that depends only on older values is computed off that chain.
#define MD5_F(a, b, c, d, x, s, k)                                                                           \
    a += (x) + (k) + ((d) ^ ((b) & ((c) ^ (d))));                                                            \
    a = Rotl(a, s) + (b)
#define MD5_G(a, b, c, d, x, s, k)                                                                           \
    a += (x) + (k) + (~(d) & (c));                                                                           \
    a += ((d) & (b));                                                                                        \
    a = Rotl(a, s) + (b)
#define MD5_H(a, b, c, d, x, s, k)                                                                           \
    a += (x) + (k) + ((b) ^ (c) ^ (d));                                                                      \
    a = Rotl(a, s) + (b)
#define MD5_I(a, b, c, d, x, s, k)                                                                           \
    a += (x) + (k) + ((c) ^ ((b) | ~(d)));                                                                   \
    a = Rotl(a, s) + (b)

// Transforms `blocks` consecutive 64-byte blocks; the chaining words stay in registers across them.
void TransformBlocks(std::uint32_t state[4], const unsigned char* p, std::size_t blocks) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, p += 64) {
        const std::uint32_t x0 = LoadLe32(p + 0), x1 = LoadLe32(p + 4), x2 = LoadLe32(p + 8),
                            x3 = LoadLe32(p + 12), x4 = LoadLe32(p + 16), x5 = LoadLe32(p + 20),
                            x6 = LoadLe32(p + 24), x7 = LoadLe32(p + 28), x8 = LoadLe32(p + 32),
                            x9 = LoadLe32(p + 36), x10 = LoadLe32(p + 40), x11 = LoadLe32(p + 44),
                            x12 = LoadLe32(p + 48), x13 = LoadLe32(p + 52), x14 = LoadLe32(p + 56),
                            x15 = LoadLe32(p + 60);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        MD5_F(a, b, c, d, x0, 7, 0xd76aa478u);
        MD5_F(d, a, b, c, x1, 12, 0xe8c7b756u);
        MD5_F(c, d, a, b, x2, 17, 0x242070dbu);
        MD5_F(b, c, d, a, x3, 22, 0xc1bdceeeu);
        MD5_F(a, b, c, d, x4, 7, 0xf57c0fafu);
        MD5_F(d, a, b, c, x5, 12, 0x4787c62au);
        MD5_F(c, d, a, b, x6, 17, 0xa8304613u);
        MD5_F(b, c, d, a, x7, 22, 0xfd469501u);
        MD5_F(a, b, c, d, x8, 7, 0x698098d8u);
        MD5_F(d, a, b, c, x9, 12, 0x8b44f7afu);
        MD5_F(c, d, a, b, x10, 17, 0xffff5bb1u);
        MD5_F(b, c, d, a, x11, 22, 0x895cd7beu);
        MD5_F(a, b, c, d, x12, 7, 0x6b901122u);
        MD5_F(d, a, b, c, x13, 12, 0xfd987193u);
        MD5_F(c, d, a, b, x14, 17, 0xa679438eu);
        MD5_F(b, c, d, a, x15, 22, 0x49b40821u);

        MD5_G(a, b, c, d, x1, 5, 0xf61e2562u);
        MD5_G(d, a, b, c, x6, 9, 0xc040b340u);
        MD5_G(c, d, a, b, x11, 14, 0x265e5a51u);
        MD5_G(b, c, d, a, x0, 20, 0xe9b6c7aau);
        MD5_G(a, b, c, d, x5, 5, 0xd62f105du);
        MD5_G(d, a, b, c, x10, 9, 0x02441453u);
        MD5_G(c, d, a, b, x15, 14, 0xd8a1e681u);
        MD5_G(b, c, d, a, x4, 20, 0xe7d3fbc8u);
        MD5_G(a, b, c, d, x9, 5, 0x21e1cde6u);
        MD5_G(d, a, b, c, x14, 9, 0xc33707d6u);
        MD5_G(c, d, a, b, x3, 14, 0xf4d50d87u);
        MD5_G(b, c, d, a, x8, 20, 0x455a14edu);
        MD5_G(a, b, c, d, x13, 5, 0xa9e3e905u);
        MD5_G(d, a, b, c, x2, 9, 0xfcefa3f8u);
        MD5_G(c, d, a, b, x7, 14, 0x676f02d9u);
        MD5_G(b, c, d, a, x12, 20, 0x8d2a4c8au);

        MD5_H(a, b, c, d, x5, 4, 0xfffa3942u);
        MD5_H(d, a, b, c, x8, 11, 0x8771f681u);
        MD5_H(c, d, a, b, x11, 16, 0x6d9d6122u);
        MD5_H(b, c, d, a, x14, 23, 0xfde5380cu);
        MD5_H(a, b, c, d, x1, 4, 0xa4beea44u);
        MD5_H(d, a, b, c, x4, 11, 0x4bdecfa9u);
        MD5_H(c, d, a, b, x7, 16, 0xf6bb4b60u);
        MD5_H(b, c, d, a, x10, 23, 0xbebfbc70u);
        MD5_H(a, b, c, d, x13, 4, 0x289b7ec6u);
        MD5_H(d, a, b, c, x0, 11, 0xeaa127fau);
        MD5_H(c, d, a, b, x3, 16, 0xd4ef3085u);
        MD5_H(b, c, d, a, x6, 23, 0x04881d05u);
        MD5_H(a, b, c, d, x9, 4, 0xd9d4d039u);
        MD5_H(d, a, b, c, x12, 11, 0xe6db99e5u);
        MD5_H(c, d, a, b, x15, 16, 0x1fa27cf8u);
        MD5_H(b, c, d, a, x2, 23, 0xc4ac5665u);

        MD5_I(a, b, c, d, x0, 6, 0xf4292244u);
        MD5_I(d, a, b, c, x7, 10, 0x432aff97u);
        MD5_I(c, d, a, b, x14, 15, 0xab9423a7u);
        MD5_I(b, c, d, a, x5, 21, 0xfc93a039u);
        MD5_I(a, b, c, d, x12, 6, 0x655b59c3u);
        MD5_I(d, a, b, c, x3, 10, 0x8f0ccc92u);
        MD5_I(c, d, a, b, x10, 15, 0xffeff47du);
        MD5_I(b, c, d, a, x1, 21, 0x85845dd1u);
        MD5_I(a, b, c, d, x8, 6, 0x6fa87e4fu);
        MD5_I(d, a, b, c, x15, 10, 0xfe2ce6e0u);
        MD5_I(c, d, a, b, x6, 15, 0xa3014314u);
        MD5_I(b, c, d, a, x13, 21, 0x4e0811a1u);
        MD5_I(a, b, c, d, x4, 6, 0xf7537e82u);
        MD5_I(d, a, b, c, x11, 10, 0xbd3af235u);
        MD5_I(c, d, a, b, x2, 15, 0x2ad7d2bbu);
        MD5_I(b, c, d, a, x9, 21, 0xeb86d391u);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

} // namespace

Md5::Md5() {
    reset();
}

void Md5::reset() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xefcdab89u;
    m_state[2] = 0x98badcfeu;
    m_state[3] = 0x10325476u;
    m_bytes = 0;
}

void Md5::update(const void* data, std::size_t length) {
    if (length == 0)
        return;
    auto* p = static_cast<const unsigned char*>(data);
    const std::size_t used = static_cast<std::size_t>(m_bytes % 64);
    m_bytes += length;
    if (used != 0) {
        const std::size_t room = 64 - used;
        if (length < room) {
            std::memcpy(m_buffer + used, p, length);
            return;
        }
        std::memcpy(m_buffer + used, p, room);
        TransformBlocks(m_state, m_buffer, 1);
        p += room;
        length -= room;
    }
    // Whole blocks straight from the caller's memory.
    const std::size_t blocks = length / 64;
    if (blocks != 0) {
        TransformBlocks(m_state, p, blocks);
        p += blocks * 64;
        length -= blocks * 64;
    }
    if (length != 0)
        std::memcpy(m_buffer, p, length);
}

void Md5::digest(unsigned char out[16]) {
    const std::uint64_t bits = m_bytes * 8;
    const std::size_t used = static_cast<std::size_t>(m_bytes % 64);
    // 0x80, zeros up to 56 modulo 64, then the bit count: one final block, or two when fewer than
    // 9 bytes are left in this one.
    unsigned char tail[128] = {};
    std::memcpy(tail, m_buffer, used);
    tail[used] = 0x80;
    const std::size_t tailLength = used < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    TransformBlocks(m_state, tail, tailLength / 64);
    for (int i = 0; i < 4; ++i)
        StoreLe32(out + 4 * i, m_state[i]);
}

std::string Md5::hexDigest() {
    unsigned char out[16];
    digest(out);
    return ToHex(out);
}

std::string ToHex(const unsigned char digest[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return text;
}

std::string MD5Hex(const void* data, std::int32_t length) {
    Md5 md5;
    if (length > 0)
        md5.update(data, static_cast<std::size_t>(length));
    return md5.hexDigest();
}

} // namespace heyu
