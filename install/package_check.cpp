#include "install/package_check.h"

#include "engine/md5.h"
#include "install/install_driver.h"
#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "install/report.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace heyu {

std::optional<std::string> PackageMd5Hex(const QString& path, PackageSha256* sha256) {
    const QByteArray native = ToNativePath(path);
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::unique_ptr<unsigned char[]> block(new unsigned char[kPackageReadBlock]);
    Md5 md5;
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.get(), kPackageReadBlock);
        if (n > 0) {
            md5.update(block.get(), static_cast<std::size_t>(n));
            if (sha256)
                sha256->update(block.get(), static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        return std::nullopt;
    }
    return md5.hexDigest();
}

bool VerifyAndReport(QString packagePath, QString expectedMd5, const PackageStatement& statement) {
    if (packagePath.isEmpty())
        return false;

    // With publisher keys built in, a package runs only under a valid signed statement; without
    // them the [Sign] section is not looked at. A failed signature counts as a digest mismatch.
    const std::vector<PublicKey>& keys = PublisherKeys();
    std::optional<PackageSha256> sha256;
    if (!keys.empty())
        sha256.emplace();
    int type = REPORT_NO_MD5;
    if (!expectedMd5.isEmpty() || sha256) {
        const std::optional<std::string> actual = PackageMd5Hex(packagePath, sha256 ? &*sha256 : nullptr);
        if (!actual)
            return false;
        if (sha256 &&
            CheckStatement(statement, keys, NowUnixSeconds(), sha256->finish()) != SignatureVerdict::Valid) {
            type = REPORT_MD5_MISMATCH;
        } else if (!expectedMd5.isEmpty()) {
            // Exact comparison: a digest written in capitals, or with anything around it, never matches.
            type = QString::fromLatin1(actual->data(), static_cast<qsizetype>(actual->size())) == expectedMd5
                       ? REPORT_MD5_MATCH
                       : REPORT_MD5_MISMATCH;
        }
    }

    ReportInstall(type, GetOemId());
    return type != REPORT_MD5_MISMATCH;
}

} // namespace heyu
