// A publisher's word for a file handed out as it is, such as the single-file installer: a detached
// Ed25519 signature over the whole file, FILE.sig (the raw 64 bytes, as libsodium's
// crypto_sign_detached and `openssl pkeyutl -verify -rawin` take them), and its SHA-256 in the form
// `sha256sum -c` reads, FILE.sha256.
#pragma once

#include "install/publisher_keys.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace heyu::publish {

class SecretKey;

// Files above this are refused: a file is signed and checked in one piece, mapped into memory.
inline constexpr std::uint64_t kMaxSignedFileBytes = std::uint64_t{4} << 30;

// The names of the signature and the digest beside `file`.
QString SignatureFileOf(const QString& file);
QString DigestFileOf(const QString& file);

// Signs `file` with `key`: writes FILE.sig and FILE.sha256, each replaced in one step. Returns the
// file's SHA-256 (64 lowercase hex digits), or nothing with the reason in `error`.
std::optional<QByteArray> SignFile(const QString& file, const SecretKey& key, QString* error);

struct FileCheck {
    bool readable = false;      // the file itself could be read (otherwise see `problems`)
    bool signatureGood = false; // FILE.sig verifies with one of the keys
    std::optional<PublicKey> signer;
    bool digestPresent = false;    // FILE.sha256 exists
    bool digestGood = false;       // ... and names this file's SHA-256
    QByteArray sha256;             // the file's, hex
    std::vector<QString> problems; // one sentence per reason the file is not vouched for

    bool good() const { return readable && signatureGood && (!digestPresent || digestGood); }
};

// Checks `file` against FILE.sig with `keys`, and against FILE.sha256 when that exists.
FileCheck CheckFile(const QString& file, const std::vector<PublicKey>& keys);

// The public key as a PEM SubjectPublicKeyInfo (RFC 8410), the form openssl reads.
QByteArray PublicKeyPem(const PublicKey& key);

} // namespace heyu::publish
