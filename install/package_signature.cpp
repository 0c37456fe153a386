#include "install/package_signature.h"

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
    if (latin.isEmpty() || latin.size() > 19 || (latin.size() > 1 && latin.front() == '0'))
        return std::nullopt;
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
    if (QString::fromLatin1(latin) != text ||
        sodium_base642bin(signature.data(), signature.size(), latin.constData(), latin.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != signature.size() || end != latin.constData() + latin.size())
        return std::nullopt;
    return signature;
}

} // namespace

PackageSha256::PackageSha256() {
    SodiumReady();
    crypto_hash_sha256_init(&m_state);
}

void PackageSha256::update(const void* data, std::size_t length) {
    crypto_hash_sha256_update(&m_state, static_cast<const unsigned char*>(data), length);
    m_size += static_cast<std::int64_t>(length);
}

PackageFacts PackageSha256::finish() {
    PackageFacts facts;
    facts.size = m_size;
    crypto_hash_sha256_final(&m_state, facts.sha256.data());
    return facts;
}

std::string CanonicalStatement(const std::string& sha256Hex, std::int64_t size, std::int64_t expires) {
    return "heyu-package-v1\nsha256=" + sha256Hex + "\nsize=" + std::to_string(size) +
           "\nexpires=" + std::to_string(expires) + "\n";
}

std::string Sha256Hex(const std::array<unsigned char, 32>& digest) {
    char hex[2 * 32 + 1];
    sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
    return std::string(hex, 2 * 32);
}

const char* VerdictName(SignatureVerdict verdict) {
    static constexpr EnumName<SignatureVerdict> kNames[] = {
        {SignatureVerdict::Valid, "valid"},
        {SignatureVerdict::Missing, "missing"},
        {SignatureVerdict::Malformed, "malformed"},
        {SignatureVerdict::BadSignature, "bad-signature"},
        {SignatureVerdict::Expired, "expired"},
        {SignatureVerdict::SizeDiffers, "size-differs"},
        {SignatureVerdict::DigestDiffers, "digest-differs"},
    };
    return NameOf(kNames, verdict, "unknown");
}

SignatureVerdict CheckStatement(const PackageStatement& statement, const std::vector<PublicKey>& keys,
                                std::int64_t nowUnix, const std::optional<PackageFacts>& package) {
    if (statement.isEmpty())
        return SignatureVerdict::Missing;
    const std::optional<std::int64_t> size = ParseDecimal(statement.size);
    const std::optional<std::int64_t> expires = ParseDecimal(statement.expires);
    const std::optional<std::array<unsigned char, crypto_sign_BYTES>> signature =
        ParseSignature(statement.signature);
    if (!IsLowerHex(statement.sha256, 64) || !size || !expires || !signature)
        return SignatureVerdict::Malformed;
    if (!SodiumReady())
        return SignatureVerdict::BadSignature;

    // The statement is rebuilt from the parsed values, so only the one canonical text can verify.
    const std::string text = CanonicalStatement(statement.sha256.toStdString(), *size, *expires);
    bool verified = false;
    for (const PublicKey& key : keys) {
        if (crypto_sign_verify_detached(signature->data(),
                                        reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                        key.data()) == 0) {
            verified = true;
            break;
        }
    }
    if (!verified)
        return SignatureVerdict::BadSignature;
    if (nowUnix >= *expires)
        return SignatureVerdict::Expired;
    if (package) {
        if (package->size != *size)
            return SignatureVerdict::SizeDiffers;
        if (QString::fromStdString(Sha256Hex(package->sha256)) != statement.sha256)
            return SignatureVerdict::DigestDiffers;
    }
    return SignatureVerdict::Valid;
}

std::int64_t NowUnixSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace heyu
