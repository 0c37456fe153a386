/*
 * Decides whether a publisher's signed statement vouches for a package. CheckStatement parses the
 * statement's texts into StatementTerms, rebuilds the signed bytes from them with
 * CanonicalStatement, tries the keys, and only then judges product, expiry, serial and, when
 * given, the package's facts. Those facts come from a PackageSha256, which is fed with update
 * while the package is read and closed once with finish. Parsing is strict, so that one set of
 * terms has just one accepted spelling.
 */
#include "install/package_signature.h"

#include "install/publisher_keys_built_in.h"
#include "install/sodium_init.h"
#include "platform/enum_names.h"

#include <QByteArray>

#include <charconv>
#include <ctime>

namespace heyu {

namespace {

// A decimal number as the canonical text writes it: digits only, no leading zero but for "0".
std::optional<std::int64_t> ParseDecimal(const QString& text) {
    const QByteArray latin = text.toLatin1();
    // The largest 64-bit value, 9223372036854775807, has 19 digits, so longer text cannot fit. A
    // 19-digit number above it passes here and is refused by from_chars as out of range. "0" is
    // accepted, "007" is not.
    if (latin.isEmpty() || latin.size() > 19 || (latin.size() > 1 && latin.front() == '0'))
        return std::nullopt;
    // from_chars alone would take a leading minus sign and would stop quietly at the first stray
    // character.
    for (const char c : latin)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (error != std::errc() || end != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

bool IsLowerHex(const QString& text, qsizetype digits) {
    if (text.size() != digits)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

std::optional<std::array<unsigned char, crypto_sign_BYTES>> ParseSignature(const QString& text) {
    const QByteArray latin = text.toLatin1();
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Characters outside Latin-1 do not survive the conversion, so the way back must give the same
    // text. No ignorable characters are passed, so blanks and line breaks end the decoding.
    // Because `end` is asked for, the decoder reports where it stopped instead of failing on
    // leftovers; comparing it with the text's end refuses them.
    if (QString::fromLatin1(latin) != text ||
        sodium_base642bin(signature.data(), signature.size(), latin.constData(), latin.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != signature.size() || end != latin.constData() + latin.size())
        return std::nullopt;
    return signature;
}

// A product name as the second form writes it: letters, digits, '.', '_' and '-', so that the
// signed lines cannot be told apart in more than one way.
bool IsProductName(const QString& text) {
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
              c == u'_' || c == u'-'))
            return false;
    return true;
}

// The signed terms of a statement whose texts are all of their form.
std::optional<StatementTerms> ParseTerms(const PackageStatement& statement) {
    StatementTerms terms;
    if (statement.version.isEmpty()) {
        // The first form: a product or serial beside it would be signed by nothing.
        if (!statement.product.isEmpty() || !statement.serial.isEmpty())
            return std::nullopt;
        terms.version = 1;
    } else if (statement.version == u"2") {
        const std::optional<std::int64_t> serial = ParseDecimal(statement.serial);
        if (!IsProductName(statement.product) || !serial)
            return std::nullopt;
        terms.version = 2;
        terms.product = statement.product.toStdString();
        terms.serial = *serial;
    } else {
        return std::nullopt;
    }
    const std::optional<std::int64_t> size = ParseDecimal(statement.size);
    const std::optional<std::int64_t> expires = ParseDecimal(statement.expires);
    if (!IsLowerHex(statement.sha256, 64) || !size || !expires)
        return std::nullopt;
    terms.sha256Hex = statement.sha256.toStdString();
    terms.size = *size;
    terms.expires = *expires;
    return terms;
}

} // namespace

PackageSha256::PackageSha256() {
    SodiumReady();
    crypto_hash_sha256_init(&m_state);
}

void PackageSha256::update(const void* data, std::size_t length) {
    crypto_hash_sha256_update(&m_state, static_cast<const unsigned char*>(data), length);
    // Counted beside the hash, so the size and the digest in the facts describe the same bytes.
    m_size += static_cast<std::int64_t>(length);
}

PackageFacts PackageSha256::finish() {
    PackageFacts facts;
    facts.size = m_size;
    crypto_hash_sha256_final(&m_state, facts.sha256.data());
    return facts;
}

// Field order, labels and the last line end are all part of the signed bytes: changing any of them
// makes existing signatures fail. Serial 7 of "heyu", for example, starts with the lines
// "heyu-package-v2", "product=heyu" and "serial=7".
std::string CanonicalStatement(const StatementTerms& terms) {
    std::string text;
    if (terms.version == 1)
        text = "heyu-package-v1\n";
    else
        text =
            "heyu-package-v2\nproduct=" + terms.product + "\nserial=" + std::to_string(terms.serial) + "\n";
    return text + "sha256=" + terms.sha256Hex + "\nsize=" + std::to_string(terms.size) +
           "\nexpires=" + std::to_string(terms.expires) + "\n";
}

StatementRules BuiltInStatementRules() {
    return StatementRules{kBuiltInAcceptsStatementV1, kBuiltInSerialFloor};
}

std::string Sha256Hex(const std::array<unsigned char, 32>& digest) {
    // Room for 64 digits and the terminating zero that sodium_bin2hex writes; the returned string
    // leaves the zero out.
    char hex[2 * 32 + 1];
    sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
    return std::string(hex, 2 * 32);
}

const char* VerdictName(SignatureVerdict verdict) {
    static constexpr EnumName<SignatureVerdict> kNames[] = {
        {SignatureVerdict::Valid, "valid"},
        {SignatureVerdict::Missing, "missing"},
        {SignatureVerdict::Malformed, "malformed"},
        {SignatureVerdict::FirstForm, "first-form"},
        {SignatureVerdict::BadSignature, "bad-signature"},
        {SignatureVerdict::OtherProduct, "other-product"},
        {SignatureVerdict::Expired, "expired"},
        {SignatureVerdict::ExpiryTooFar, "expiry-too-far"},
        {SignatureVerdict::OlderRelease, "older-release"},
        {SignatureVerdict::SizeDiffers, "size-differs"},
        {SignatureVerdict::DigestDiffers, "digest-differs"},
    };
    // A verdict without a row in the table reads "unknown", so a new enumerator needs its row
    // here.
    return NameOf(kNames, verdict, "unknown");
}

// The first test that fails decides the verdict, so the order of the tests is part of the result.
SignatureVerdict CheckStatement(const PackageStatement& statement, const std::vector<PublicKey>& keys,
                                std::int64_t nowUnix, const std::optional<PackageFacts>& package,
                                const StatementRules& rules) {
    if (statement.isEmpty())
        return SignatureVerdict::Missing;
    const std::optional<StatementTerms> terms = ParseTerms(statement);
    const std::optional<std::array<unsigned char, crypto_sign_BYTES>> signature =
        ParseSignature(statement.signature);
    if (!terms || !signature)
        return SignatureVerdict::Malformed;
    // Refused before any key is tried, so a first-form statement gets this verdict whether or not
    // its signature is good.
    if (terms->version == 1 && !rules.acceptVersion1)
        return SignatureVerdict::FirstForm;
    // Without a working libsodium nothing can be verified, and the statement is refused.
    if (!SodiumReady())
        return SignatureVerdict::BadSignature;

    // The statement is rebuilt from the parsed values, so only the one canonical text can verify.
    const std::string text = CanonicalStatement(*terms);
    bool verified = false;
    // One matching key is enough. An empty list matches nothing and ends in BadSignature, so a
    // caller that wants no signature check must not call this with no keys.
    for (const PublicKey& key : keys) {
        if (crypto_sign_verify_detached(signature->data(),
                                        reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                        key.data()) == 0) {
            verified = true;
            break;
        }
    }
    // Below this line the terms are known to be signed; the verdicts that follow rest on the
    // publisher's word, not on unverified text.
    if (!verified)
        return SignatureVerdict::BadSignature;
    if (terms->version == 2 && terms->product != kStatementProduct)
        return SignatureVerdict::OtherProduct;
    // The expiry second itself is already too late: with an expiry of 1000, a clock at 999 passes
    // and one at 1000 does not.
    if (nowUnix >= terms->expires)
        return SignatureVerdict::Expired;
    // The limit is 45 * 86400 = 3888000 seconds; an expiry exactly that far ahead still passes.
    if (terms->expires - nowUnix > kMaxExpiryAheadSeconds)
        return SignatureVerdict::ExpiryTooFar;
    // An equal serial passes, so the same release can be installed again. The first form has
    // serial 0 and fails any minimum above 0, even where the rules accept that form.
    if (terms->serial < rules.minimumSerial)
        return SignatureVerdict::OlderRelease;
    // Without facts only the statement is judged, and Valid then says nothing about the package's
    // bytes.
    if (package) {
        if (package->size != terms->size)
            return SignatureVerdict::SizeDiffers;
        // Comparing text is enough: ParseTerms admits only lowercase digits, and Sha256Hex writes
        // lowercase.
        if (QString::fromStdString(Sha256Hex(package->sha256)) != statement.sha256)
            return SignatureVerdict::DigestDiffers;
    }
    return SignatureVerdict::Valid;
}

// The signature is not looked at, so the number is only a claim until CheckStatement has returned
// Valid for the same statement.
std::int64_t StatementSerial(const PackageStatement& statement) {
    const std::optional<StatementTerms> terms = ParseTerms(statement);
    return terms ? terms->serial : 0;
}

std::int64_t NowUnixSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace heyu
