/*
 * Creates an Ed25519 key pair, stores its secret half and reads it back. The file holds two lines,
 * the header and the base64 of the 64 bytes, each ended by a line feed. Writing claims the name
 * with an owner-only mode before a key exists; reading checks type, size, mode and form, then that
 * both halves belong together. Both need SodiumReady first and report failures through `error`,
 * which must not be null.
 */
#include "publish/secret_key.h"

#include "install/sodium_init.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu::publish {

namespace {

QString Errno() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Standard base64 with padding of `length` bytes.
QByteArray Base64(const unsigned char* bytes, std::size_t length) {
    // The encoded length includes the terminating NUL: 32 bytes give 45, of which 44 remain after
    // the chop; 64 bytes give 89, then 88.
    QByteArray text(static_cast<qsizetype>(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL)),
                    Qt::Uninitialized);
    sodium_bin2base64(text.data(), static_cast<std::size_t>(text.size()), bytes, length,
                      sodium_base64_VARIANT_ORIGINAL);
    text.chop(1); // the terminator
    return text;
}

} // namespace

// Copies the stored public half without deriving it from the seed, which is why ReadSecretKey
// compares the two.
PublicKey SecretKey::publicKey() const {
    PublicKey key{};
    crypto_sign_ed25519_sk_to_pk(key.data(), m_bytes.data());
    return key;
}

QString PublicKeyText(const PublicKey& key) {
    return QString::fromLatin1(Base64(key.data(), key.size()));
}

std::optional<PublicKey> WriteNewKeyPair(const QString& path, QString* error) {
    if (!SodiumReady()) {
        *error = QStringLiteral("libsodium cannot be initialised");
        return std::nullopt;
    }
    // O_EXCL with O_CREAT fails on any existing name, a link included, and follows none.
    const UniqueFd fd(
        ::open(ToNativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        *error = errno == EEXIST
                     ? QStringLiteral("%1 already exists; a key file is never overwritten").arg(path)
                     : QStringLiteral("cannot create %1: %2").arg(path, Errno());
        return std::nullopt;
    }
    // The umask may only take bits away, but the mode is set exactly all the same.
    if (::fchmod(fd.get(), 0600) != 0) {
        *error = QStringLiteral("cannot set the mode of %1: %2").arg(path, Errno());
        ::unlink(ToNativePath(path).constData());
        return std::nullopt;
    }

    PublicKey publicKey{};
    SecretKey secret;
    crypto_sign_keypair(publicKey.data(), secret.data());
    QByteArray text = QByteArray(kSecretKeyHeader) + '\n' + Base64(secret.data(), secret.size()) + '\n';
    const bool written =
        WriteAll(fd.get(), text.constData(), static_cast<std::size_t>(text.size())) && ::fsync(fd.get()) == 0;
    sodium_memzero(text.data(), static_cast<std::size_t>(text.size()));
    // A partial file is removed, since O_EXCL would refuse the same name on the next attempt.
    if (!written) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, Errno());
        ::unlink(ToNativePath(path).constData());
        return std::nullopt;
    }
    return publicKey;
}

// When this returns false, `key` may already have been overwritten and must not be used.
bool ReadSecretKey(const QString& path, SecretKey& key, QString* error) {
    if (!SodiumReady()) {
        *error = QStringLiteral("libsodium cannot be initialised");
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO. The checks below
    // use fstat on this descriptor, so they describe the very file that is read.
    const UniqueFd fd(::open(ToNativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        *error = QStringLiteral("cannot open the key file %1: %2").arg(path, Errno());
        return false;
    }
    // A file from WriteNewKeyPair has 116 bytes: 26 of header, 88 of base64 and two line feeds.
    if (!S_ISREG(st.st_mode) || st.st_size > 4096) {
        *error = QStringLiteral("%1 is no key file").arg(path);
        return false;
    }
    // A key others could read may already be theirs: signing with it would vouch for nothing.
    if ((st.st_mode & 077) != 0) {
        *error = QStringLiteral("the key file %1 has mode %2: others may read it; a secret key must be "
                                "readable by its owner only (chmod 600), and one that was exposed replaced")
                     .arg(path)
                     .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key file %1").arg(path);
        return false;
    }
    QByteArray text = file.readAll();
    // Two line feeds give three parts, the last one empty. Without the final line feed there are
    // two parts, with an extra line four, and both are refused.
    QList<QByteArray> lines = text.split('\n');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given `end`, the decoder stops at the first foreign character and still reports success, so
    // trailing characters show only in the pointer comparison.
    const bool parsed = lines.size() == 3 && lines[0] == kSecretKeyHeader && lines[2].isEmpty() &&
                        sodium_base642bin(key.data(), key.size(), lines[1].constData(),
                                          static_cast<std::size_t>(lines[1].size()), nullptr, &length, &end,
                                          sodium_base64_VARIANT_ORIGINAL) == 0 &&
                        length == key.size() && end == lines[1].constData() + lines[1].size();
    // The parts made by split hold their own copies of the key text, so they are wiped as well,
    // also when parsing failed.
    sodium_memzero(text.data(), static_cast<std::size_t>(text.size()));
    for (QByteArray& line : lines)
        sodium_memzero(line.data(), static_cast<std::size_t>(line.size()));
    if (!parsed) {
        *error = QStringLiteral("%1 is no heyu-publish secret key file").arg(path);
        return false;
    }
    // The stored public half must be the one its seed gives, or signatures would not verify.
    PublicKey fromSeed{};
    SecretKey check;
    // The seed is the first 32 bytes of `key`; `check` only receives the secret output the call
    // insists on.
    crypto_sign_seed_keypair(fromSeed.data(), check.data(), key.data());
    if (fromSeed != key.publicKey()) {
        *error =
            QStringLiteral("%1 is damaged: its public half does not belong to its secret half").arg(path);
        return false;
    }
    return true;
}

} // namespace heyu::publish
