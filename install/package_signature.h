// The publisher's signature of a package: the canonical statement that is signed, the SHA-256 and
// size taken while the package is read, and the check of a manifest's [Sign] section against them.
//
// The signed bytes are exactly (LF line ends, no other blanks, decimal numbers without sign or
// leading zeros), in the second form:
//   heyu-package-v2\n
//   product=<product name>\n
//   serial=<release serial>\n
//   sha256=<64 lowercase hex digits>\n
//   size=<bytes>\n
//   expires=<Unix seconds>\n
// and in the first form, which names neither product nor serial (its serial counts as 0):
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

// The product a statement of the second form must name.
inline constexpr char kStatementProduct[] = "heyu";

// How far ahead a statement's expiry may lie. A publisher signs again at least this often; a
// statement that stays good for years would let a copy of it outlive every later release.
inline constexpr std::int64_t kMaxExpiryAheadSeconds = 45 * 86400;

// The values a statement signs.
struct StatementTerms {
    int version = 2;         // 1 or 2
    std::string product;     // version 2 only
    std::int64_t serial = 0; // version 2 only
    std::string sha256Hex;   // 64 lowercase hex digits
    std::int64_t size = 0;
    std::int64_t expires = 0; // Unix seconds
};

// The statement text that is signed.
std::string CanonicalStatement(const StatementTerms& terms);

// What the installer asks of a statement beyond a good signature.
struct StatementRules {
    bool acceptVersion1 = false;    // whether the first form (no product, no serial) may verify
    std::int64_t minimumSerial = 0; // a lower release serial is refused (the first form counts as 0)
};

// The rules the build gave: HEYU_ACCEPT_STATEMENT_V1 and HEYU_STATEMENT_SERIAL_FLOOR.
StatementRules BuiltInStatementRules();

// 64 lowercase hex digits.
std::string Sha256Hex(const std::array<unsigned char, 32>& digest);

// The outcome of checking a [Sign] section, in the order the check goes.
enum class SignatureVerdict {
    Valid,         // signed by a trusted key, not expired, size and SHA-256 those of the package
    Missing,       // the manifest has no [Sign] section
    Malformed,     // a key is missing, or a value is not of its form
    FirstForm,     // a statement of the first form, which this build does not accept
    BadSignature,  // no trusted key verifies the signature over the statement
    OtherProduct,  // signed for another product
    Expired,       // the statement's expiry has passed
    ExpiryTooFar,  // the expiry lies more than kMaxExpiryAheadSeconds ahead
    OlderRelease,  // the release serial is below the rules' minimum: a rollback
    SizeDiffers,   // the package has another size than the signed one
    DigestDiffers, // the package has another SHA-256 than the signed one
};

// A short lowercase word for the verdict ("valid", "missing", ...), for people and scripts.
const char* VerdictName(SignatureVerdict verdict);

// Checks `statement` against `keys` (any one may have signed it), the time `nowUnix`, the `rules`
// and, when `package` is given, the package's facts.
SignatureVerdict CheckStatement(const PackageStatement& statement, const std::vector<PublicKey>& keys,
                                std::int64_t nowUnix, const std::optional<PackageFacts>& package,
                                const StatementRules& rules = BuiltInStatementRules());

// The release serial a well-formed statement names; 0 for the first form or a malformed one.
std::int64_t StatementSerial(const PackageStatement& statement);

// The current time in Unix seconds.
std::int64_t NowUnixSeconds();

} // namespace heyu
