#include "install/package_check.h"

#include "engine/md5.h"
#include "install/install_driver.h"
#include "install/report.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace heyu {

namespace {

QString Verdict(int type) {
    switch (type) {
    case REPORT_MD5_MATCH:
        return QStringLiteral("the digests match");
    case REPORT_MD5_MISMATCH:
        return QStringLiteral("the digests differ, the package is not run");
    default:
        return QStringLiteral("no expected digest, the package is run unchecked");
    }
}

} // namespace

std::optional<std::string> PackageMd5Hex(const QString& path) {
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

bool VerifyAndReport(QString packagePath, QString expectedMd5) {
    if (packagePath.isEmpty())
        return false;

    int type = REPORT_NO_MD5;
    if (!expectedMd5.isEmpty()) {
        const std::optional<std::string> actual = PackageMd5Hex(packagePath);
        RunLog(
            QStringLiteral("digest of the package: %1, expected \"%2\"")
                .arg(actual ? QString::fromStdString(*actual) : QStringLiteral("unreadable"), expectedMd5));
        if (!actual)
            return false;
        // Exact comparison: a digest written in capitals, or with anything around it, never matches.
        type = QString::fromLatin1(actual->data(), static_cast<qsizetype>(actual->size())) == expectedMd5
                   ? REPORT_MD5_MATCH
                   : REPORT_MD5_MISMATCH;
    }

    RunLog(QStringLiteral("digest verdict: %1 (report type %2)").arg(Verdict(type), QString::number(type)));
    ReportInstall(type, GetOemId());
    return type != REPORT_MD5_MISMATCH;
}

} // namespace heyu
