/*
 * Signs a file with Ed25519 and records its SHA-256 in two small files beside it, and checks a
 * file against them later. SignFile and CheckFile both make sure libsodium is ready, map the file
 * through MappedFile and take signature and digest from that one mapping. They agree on names
 * through SignatureFileOf and DigestFileOf, and DigestFor reads back the line that SignFile
 * writes. PublicKeyPem stands apart and only re-encodes a public key for openssl.
 */
#include "publish/file_signature.h"

#include "install/sodium_init.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "publish/secret_key.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>

namespace heyu::publish {

namespace {

// Must be called right after the call that failed, since any later library call may change errno.
QString Errno() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A regular file mapped read-only, whole; an empty file maps to no bytes.
class MappedFile {
public:
    // A copy would unmap the same memory a second time, so objects are handed around by unique_ptr
    // only.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        // Stays null for an empty file or a failed mmap, where there is nothing to unmap.
        if (m_data != nullptr)
            ::munmap(m_data, m_size);
    }

    // Returns null with `error` filled in on failure. The descriptor is needed only during this
    // call, because a mapping stays valid after its descriptor is closed.
    static std::unique_ptr<MappedFile> Open(const QString& path, QString* error) {
        const UniqueFd fd(::open(ToNativePath(path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(path, Errno());
            return nullptr;
        }
        // Folders, devices and pipes may open without error, but their st_size does not tell how
        // many bytes to sign.
        if (!S_ISREG(st.st_mode)) {
            *error = QStringLiteral("%1 is no regular file").arg(path);
            return nullptr;
        }
        // Checked before mapping, so a file over the limit is refused by its size alone, without
        // reading any of it.
        if (static_cast<std::uint64_t>(st.st_size) > kMaxSignedFileBytes) {
            *error = QStringLiteral("%1 has %2 bytes; files above %3 bytes are refused")
                         .arg(path)
                         .arg(st.st_size)
                         .arg(kMaxSignedFileBytes);
            return nullptr;
        }
        // The constructor is private, which rules out std::make_unique. From here the unique_ptr
        // cleans up on every return.
        std::unique_ptr<MappedFile> file(new MappedFile);
        file->m_size = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file keeps a null pointer and size 0, and can
        // still be signed and hashed.
        if (file->m_size > 0) {
            void* data = ::mmap(nullptr, file->m_size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
            if (data == MAP_FAILED) {
                *error = QStringLiteral("cannot read %1: %2").arg(path, Errno());
                return nullptr;
            }
            file->m_data = data;
        }
        return file;
    }

    // Never returns null: an empty file gets the address of a static byte, which is not read
    // because size() is 0.
    const unsigned char* data() const {
        static const unsigned char kNothing = 0;
        return m_data != nullptr ? static_cast<const unsigned char*>(m_data) : &kNothing;
    }
    std::size_t size() const { return m_size; }

    // Gives 64 lowercase hex digits, the form DigestFor also returns, so the two compare as plain
    // bytes.
    QByteArray sha256Hex() const {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, data(), size());
        return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
    }

private:
    MappedFile() = default;
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

// The three steps run in order and stop at the first that fails. Until commit succeeds an existing
// file at `path` keeps its content, so a full disk does not leave a cut-off signature.
bool WriteReplacing(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The digest FILE.sha256 names for `name`, from lines of `sha256sum` form ("<hex>  <name>", or
// " *<name>" for binary mode); nothing when no line names it.
std::optional<QByteArray> DigestFor(const QByteArray& text, const QByteArray& name) {
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A line needs 64 digits and 2 separator characters, hence 66. The digest is at positions
        // 0 to 63, the separator at 64 and 65, and the name starts at 66.
        if (line.size() < 66 || (line.mid(64, 2) != "  " && line.mid(64, 2) != " *"))
            continue;
        // The name must match byte for byte, so "./setup.bin" does not match "setup.bin". The
        // first matching line decides, and lower case lets a digest written in capitals compare
        // equal.
        if (line.mid(66) == name)
            return line.left(64).toLower();
    }
    return std::nullopt;
}

} // namespace

QString SignatureFileOf(const QString& file) {
    return file + QStringLiteral(".sig");
}

QString DigestFileOf(const QString& file) {
    return file + QStringLiteral(".sha256");
}

// Returns the SHA-256 as hex once both files are written. On any failure the result is empty and
// `error` gives the reason.
std::optional<QByteArray> SignFile(const QString& file, const SecretKey& key, QString* error) {
    if (!SodiumReady()) {
        *error = QStringLiteral("libsodium cannot be initialised");
        return std::nullopt;
    }
    const std::unique_ptr<MappedFile> mapped = MappedFile::Open(file, error);
    if (!mapped)
        return std::nullopt;
    // Left uninitialised because crypto_sign_detached fills all of its 64 bytes.
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, mapped->data(),
                         mapped->size(), key.data());
    const QByteArray sha256 = mapped->sha256Hex();
    // Named as the download gives it, so that `sha256sum -c` finds it beside the digest file.
    const QByteArray line = sha256 + "  " + QFileInfo(file).fileName().toLocal8Bit() + '\n';
    // The signature goes first, and the digest file is not attempted when that fails.
    if (!WriteReplacing(SignatureFileOf(file), signature, error) ||
        !WriteReplacing(DigestFileOf(file), line, error))
        return std::nullopt;
    return sha256;
}

// Gathers problems instead of stopping at the first, so the user sees a bad signature and a wrong
// digest in one run. Only a libsodium failure or an unreadable file ends it early, with `readable`
// left false.
FileCheck CheckFile(const QString& file, const std::vector<PublicKey>& keys) {
    FileCheck check;
    if (!SodiumReady()) {
        check.problems.push_back(QStringLiteral("libsodium cannot be initialised"));
        return check;
    }
    QString error;
    const std::unique_ptr<MappedFile> mapped = MappedFile::Open(file, &error);
    if (!mapped) {
        check.problems.push_back(error);
        return check;
    }
    check.readable = true;
    check.sha256 = mapped->sha256Hex();

    const QString sigPath = SignatureFileOf(file);
    QFile sigFile(sigPath);
    if (!sigFile.exists()) {
        check.problems.push_back(QStringLiteral("%1 is missing: the file is not signed").arg(sigPath));
    } else if (!sigFile.open(QIODevice::ReadOnly)) {
        check.problems.push_back(QStringLiteral("cannot read %1: %2").arg(sigPath, sigFile.errorString()));
    } else {
        // Asks for one byte more than a signature has, which shows that a file is too long without
        // reading all of it: 64 bytes pass, 63 are reported as 63, and 65 or more as "more".
        const QByteArray signature = sigFile.read(crypto_sign_BYTES + 1);
        if (signature.size() != static_cast<qsizetype>(crypto_sign_BYTES)) {
            check.problems.push_back(
                QStringLiteral("%1 is no signature: a raw Ed25519 signature of %2 bytes was expected, it "
                               "holds %3")
                    .arg(sigPath)
                    .arg(crypto_sign_BYTES)
                    .arg(signature.size() > static_cast<qsizetype>(crypto_sign_BYTES)
                             ? QStringLiteral("more")
                             : QString::number(signature.size())));
        } else {
            // One key that verifies is enough, and the first in list order is named as the signer.
            // With an empty list nothing verifies.
            for (const PublicKey& key : keys) {
                if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                mapped->data(), mapped->size(), key.data()) == 0) {
                    check.signatureGood = true;
                    check.signer = key;
                    break;
                }
            }
            if (!check.signatureGood)
                check.problems.push_back(
                    QStringLiteral("%1 does not verify with the given key(s): the file or its signature "
                                   "was changed, or another key signed it")
                        .arg(sigPath));
        }
    }

    const QString digestPath = DigestFileOf(file);
    QFile digestFile(digestPath);
    // A missing digest file is no problem in itself: `digestPresent` stays false and no reason is
    // added.
    if (digestFile.exists()) {
        check.digestPresent = true;
        // Only the last part of the path, in local encoding, exactly as SignFile wrote it. The
        // file can therefore be checked from any folder.
        const QByteArray name = QFileInfo(file).fileName().toLocal8Bit();
        const std::optional<QByteArray> named =
            digestFile.open(QIODevice::ReadOnly) ? DigestFor(digestFile.read(64 * 1024), name) : std::nullopt;
        if (!named)
            check.problems.push_back(QStringLiteral("%1 has no SHA-256 line for %2").arg(digestPath, name));
        else if (*named != check.sha256)
            check.problems.push_back(QStringLiteral("the SHA-256 of %1 is %2, not the %3 that %4 names")
                                         .arg(file, check.sha256, *named, digestPath));
        else
            check.digestGood = true;
    }
    return check;
}

QByteArray PublicKeyPem(const PublicKey& key) {
    // SubjectPublicKeyInfo: SEQUENCE { SEQUENCE { OID 1.3.101.112 }, BIT STRING { key } }.
    QByteArray der = QByteArray::fromHex("302a300506032b6570032100");
    // The fixed prefix has 12 bytes and the key 32, so the DER has 44 bytes. Its base64 is 60
    // characters, which fits on one PEM line of at most 64 and needs no wrapping.
    der.append(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
    return "-----BEGIN PUBLIC KEY-----\n" + der.toBase64() + "\n-----END PUBLIC KEY-----\n";
}

} // namespace heyu::publish
