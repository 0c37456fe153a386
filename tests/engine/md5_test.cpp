#include "engine/md5.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

namespace heyu {
namespace {

// Bytes (7 i + 3) mod 256: no run of equal bytes, so a misplaced byte changes the digest.
std::vector<unsigned char> Pattern(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

struct TextCase {
    const char* text;
    const char* md5;
};
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << '"' << c.text << '"';
}

class Rfc1321Suite : public ::testing::TestWithParam<TextCase> {};

TEST_P(Rfc1321Suite, GivesThePublishedDigest) {
    const TextCase& c = GetParam();
    EXPECT_EQ(MD5Hex(c.text, static_cast<std::int32_t>(std::strlen(c.text))), c.md5);
}

INSTANTIATE_TEST_SUITE_P(
    Md5, Rfc1321Suite,
    ::testing::Values(TextCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      TextCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      TextCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      TextCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      TextCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      TextCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                               "d174ab98d277d9f5a5611c2c9f419d9f"},
                      TextCase{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                               "7890",
                               "57edf4a22be3c955ac49da2e2107b67a"}));

struct LengthCase {
    std::size_t length;
    const char* md5;
};
std::ostream& operator<<(std::ostream& os, const LengthCase& c) {
    return os << c.length << " bytes";
}

class PaddingBoundaries : public ::testing::TestWithParam<LengthCase> {};

// 55 bytes leave room for the bit count in the last block; 56 to 63 need a second one; 64 and 65
// straddle a whole block. The longer ones cover the many-block path.
TEST_P(PaddingBoundaries, MatchesReferenceDigest) {
    const LengthCase& c = GetParam();
    const std::vector<unsigned char> bytes = Pattern(c.length);
    EXPECT_EQ(MD5Hex(bytes.data(), static_cast<std::int32_t>(bytes.size())), c.md5);
}

INSTANTIATE_TEST_SUITE_P(Md5, PaddingBoundaries,
                         ::testing::Values(LengthCase{55, "52c0e574e1198de5fe3f8f11440dcb1b"},
                                           LengthCase{56, "46c9907fc908ee68b1e7b8e71286a518"},
                                           LengthCase{63, "a62f6d59e837867693f042f5b8f5a236"},
                                           LengthCase{64, "7160b8fb5e9e4023d549c3971fbaeead"},
                                           LengthCase{65, "70bd662e7aefbda85a0f7244167b7897"},
                                           LengthCase{127, "acce2474d6cc8302120d09c818d17ef7"},
                                           LengthCase{128, "10b2da1a82f16d99a81a7203fe9f02cb"},
                                           LengthCase{1000, "10046f077f2082ac19676b8079f1cb1a"},
                                           LengthCase{1 << 20, "d8a469bb35fb5fad7156842ba2242434"}));

TEST(Md5, ZeroAndNegativeLengthsDigestTheEmptyInput) {
    const std::vector<unsigned char> bytes = Pattern(64);
    for (std::int32_t length : {0, -1, -64, INT32_MIN})
        EXPECT_EQ(MD5Hex(bytes.data(), length), "d41d8cd98f00b204e9800998ecf8427e") << length;
    EXPECT_EQ(MD5Hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, ResultDoesNotDependOnAlignmentOrEarlierCalls) {
    const std::vector<unsigned char> bytes = Pattern(1000);
    const std::string expected = "10046f077f2082ac19676b8079f1cb1a";
    std::vector<unsigned char> shifted(bytes.size() + 8);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        std::memcpy(shifted.data() + offset, bytes.data(), bytes.size());
        EXPECT_EQ(MD5Hex(shifted.data() + offset, 1000), expected) << "offset " << offset;
        MD5Hex(shifted.data(), 77); // an unrelated call in between changes nothing
    }
}

// Feeding the same bytes in pieces, split anywhere, gives the one-shot digest.
TEST(Md5, IncrementalMatchesOneShotAcrossSplitPoints) {
    const std::vector<unsigned char> bytes = Pattern(1000);
    const std::string expected = MD5Hex(bytes.data(), 1000);
    for (std::size_t split : {0, 1, 3, 55, 56, 63, 64, 65, 127, 128, 129, 500, 999, 1000}) {
        Md5 md5;
        md5.update(bytes.data(), split);
        md5.update(bytes.data() + split, bytes.size() - split);
        EXPECT_EQ(md5.hexDigest(), expected) << "split at " << split;
    }
    // Odd piece sizes that cross block boundaries at every phase.
    for (std::size_t piece : {1, 7, 13, 63, 65, 191}) {
        Md5 md5;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            md5.update(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(md5.hexDigest(), expected) << "pieces of " << piece;
    }
}

TEST(Md5, ResetStartsAnewAndDigestGivesTheRawBytes) {
    Md5 md5;
    md5.update("garbage", 7);
    md5.hexDigest();
    md5.reset();
    md5.update("abc", 3);
    unsigned char raw[16];
    md5.digest(raw);
    EXPECT_EQ(ToHex(raw), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
}

} // namespace
} // namespace heyu
