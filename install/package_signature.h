// The publisher's signature of a package: the canonical statement that is signed, the SHA-256 and
// size taken while the package is read, and the check of a manifest's [Sign] section against them.
//
// The signed bytes are exactly (LF line ends, no other blanks, decimal numbers without sign or
// leading zeros):
//   heyu-package-v1\n
//   sha256=<64 lowercase hex digits>\n
//   size=<bytes>\n
//   expires=<Unix seconds>\n
#pragma once

#include "engine/package_statement.h"
#include "install/publisher_keys.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace heyu {

// What was read of a package: its size and SHA-256.
struct PackageFacts {
    std::int64_t size = 0;
    std::array<unsigned char, 32> sha256{};
};

// SHA-256 and byte count of a stream fed block by block.
class PackageSha256 {
public:
    PackageSha256();
    void update(const void* data, std::size_t length);
    // Finishes the digest; feed no more after it.
    PackageFacts finish();

private:
    crypto_hash_sha256_state m_state;
    std::int64_t m_size = 0;
};

// The statement text that is signed, for a digest given as 64 lowercase hex digits.
std::string CanonicalStatement(const std::string& sha256Hex, std::int64_t size, std::int64_t expires);

// 64 lowercase hex digits.
std::string Sha256Hex(const std::array<unsigned char, 32>& digest);

// The outcome of checking a [Sign] section, in the order the check goes.
enum class SignatureVerdict {
    Valid,         // signed by a trusted key, not expired, size and SHA-256 those of the package
    Missing,       // the manifest has no [Sign] section
    Malformed,     // a key is missing, or a value is not of its form
    BadSignature,  // no trusted key verifies the signature over the statement
    Expired,       // the statement's expiry has passed
    SizeDiffers,   // the package has another size than the signed one
    DigestDiffers, // the package has another SHA-256 than the signed one
};

// A short lowercase word for the verdict ("valid", "missing", ...), for people and scripts.
const char* VerdictName(SignatureVerdict verdict);

// Checks `statement` against `keys` (any one may have signed it), the time `nowUnix` and, when
// `package` is given, the package's facts.
SignatureVerdict CheckStatement(const PackageStatement& statement, const std::vector<PublicKey>& keys,
                                std::int64_t nowUnix, const std::optional<PackageFacts>& package);

// The current time in Unix seconds.
std::int64_t NowUnixSeconds();

} // namespace heyu
