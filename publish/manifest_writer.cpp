/*
 * Turns a package file into digests, digests into a signed statement, and a statement into the
 * manifest's bytes. DigestPackageFile supplies the size and hashes that SignPackage or
 * SignPackageFirstForm puts into statement terms; both leave the signing to Signed, and
 * ManifestText prints the fields that Signed filled in. Results go back to the caller, and no file
 * is written here.
 */
#include "publish/manifest_writer.h"

#include "engine/md5.h"
#include "install/package_check.h"
#include "install/package_signature.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu::publish {

std::optional<PackageDigests> DigestPackageFile(const QString& path, QString* error) {
    // The installer's own reader, so the digests are what an installation will compute.
    const UniqueFd probe(::open(ToNativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!probe || ::fstat(probe.get(), &st) != 0) {
        *error = QStringLiteral("cannot open the package %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // A FIFO can be opened as well: O_NONBLOCK keeps that open from waiting for a writer, and this
    // test turns it away before PackageMd5Hex reads from the path.
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("the package %1 is not a regular file").arg(path);
        return std::nullopt;
    }
    PackageSha256 sha256;
    const PackageDigest md5 = PackageMd5Hex(path, &sha256);
    if (md5.read != PackageRead::Whole) {
        *error = QStringLiteral("cannot read the package %1").arg(path);
        return std::nullopt;
    }
    // The size is taken from the hasher and not from st_size, so size and hashes describe the same
    // bytes even if the file changed after fstat.
    const PackageFacts facts = sha256.finish();
    return PackageDigests{facts.size, QString::fromStdString(md5.hex),
                          QString::fromStdString(Sha256Hex(facts.sha256))};
}

namespace {

// The signature covers the text of CanonicalStatement, not the manifest's lines. The fields are
// filled from the same terms, so a value altered on its way into the statement would no longer
// agree with what was signed.
PackageStatement Signed(const StatementTerms& terms, const SecretKey& key) {
    const std::string text = CanonicalStatement(terms);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         key.data());
    // 64 signature bytes become 88 base64 characters; the macro adds room for the terminating NUL,
    // by which fromLatin1 finds the end.
    char base64[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
    PackageStatement statement;
    statement.sha256 = QString::fromStdString(terms.sha256Hex);
    statement.size = QString::number(terms.size);
    statement.expires = QString::number(terms.expires);
    statement.signature = QString::fromLatin1(base64);
    // First-form terms leave these three fields empty, and ManifestText takes an empty version as
    // the sign to omit all three lines.
    if (terms.version == 2) {
        statement.version = QStringLiteral("2");
        statement.product = QString::fromStdString(terms.product);
        statement.serial = QString::number(terms.serial);
    }
    return statement;
}

} // namespace

PackageStatement SignPackage(const PackageDigests& package, std::int64_t expires, std::int64_t serial,
                             const SecretKey& key) {
    return Signed(
        StatementTerms{2, kStatementProduct, serial, package.sha256.toStdString(), package.size, expires},
        key);
}

PackageStatement SignPackageFirstForm(const PackageDigests& package, std::int64_t expires,
                                      const SecretKey& key) {
    return Signed(StatementTerms{1, {}, 0, package.sha256.toStdString(), package.size, expires}, key);
}

QByteArray ManifestText(const QStringList& urls, const QString& md5,
                        const std::optional<PackageStatement>& sign) {
    QByteArray text = "[DLurl]\r\n";
    // The key is the list position, so two URLs become 0=... and 1=... without a gap. toLatin1
    // loses nothing, since UrlRefusal admits printable ASCII only.
    for (qsizetype i = 0; i < urls.size(); ++i)
        text += QByteArray::number(i) + '=' + urls[i].toLatin1() + "\r\n";
    text += "\r\n[MD5]\r\nMd5=" + md5.toLatin1() + "\r\n";
    if (sign) {
        text += "\r\n[Sign]\r\n";
        if (!sign->version.isEmpty()) {
            text += "Version=" + sign->version.toLatin1() + "\r\n";
            text += "Product=" + sign->product.toLatin1() + "\r\n";
            text += "Serial=" + sign->serial.toLatin1() + "\r\n";
        }
        text += "Sha256=" + sign->sha256.toLatin1() + "\r\n";
        text += "Size=" + sign->size.toLatin1() + "\r\n";
        text += "Expires=" + sign->expires.toLatin1() + "\r\n";
        text += "Signature=" + sign->signature.toLatin1() + "\r\n";
    }
    return text;
}

} // namespace heyu::publish
