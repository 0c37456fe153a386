// The publisher's Ed25519 key pair: made once, the secret half kept in a file only its owner can
// read, the public half built into the installers (HEYU_PUBLISHER_KEYS).
#pragma once

#include "install/publisher_keys.h"

#include <QString>

#include <sodium.h>

#include <array>
#include <optional>

namespace heyu::publish {

// The secret key: libsodium's 64 bytes (the seed followed by the public key), wiped when dropped.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return crypto_sign_SECRETKEYBYTES; }
    // The public half, as libsodium keeps it in the secret key.
    PublicKey publicKey() const;

private:
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_bytes{};
};

// The first line of a secret key file; the second is the base64 of the 64 bytes.
inline constexpr char kSecretKeyHeader[] = "heyu-publish secret key v1";

// The public key as the build option takes it: standard base64 of its 32 bytes.
QString PublicKeyText(const PublicKey& key);

// Makes a key pair and writes its secret half to a new file `path` with mode 0600. An existing
// name (a file, a link, even a dangling one) is refused, never followed or replaced. On success
// returns the public key; otherwise sets `error` to a sentence naming the path.
std::optional<PublicKey> WriteNewKeyPair(const QString& path, QString* error);

// Reads a secret key file written by WriteNewKeyPair; a file of another form, or whose stored
// public half does not belong to its seed, is refused with a sentence in `error`.
bool ReadSecretKey(const QString& path, SecretKey& key, QString* error);

} // namespace heyu::publish
