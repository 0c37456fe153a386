#include "install/package_check.h"

#include "engine/md5.h"
#include "install/install_driver.h"
#include "install/oem_id.h"
#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "install/report.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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
        return QStringLiteral("no expected digest, only a complete transfer is run");
    }
}

} // namespace

PackageDigest PackageMd5Hex(const QString& path, PackageSha256* sha256) {
    const QByteArray native = ToNativePath(path);
    // O_NONBLOCK: a FIFO under the package's name must not hold the worker in open().
    const UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {PackageRead::NotOpened, {}};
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
        return {PackageRead::CutShort, {}};
    }
    return {PackageRead::Whole, md5.hexDigest()};
}

bool SameMd5(std::string_view actual, const QString& expected) {
    constexpr qsizetype kDigits = 32;
    if (actual.size() != std::size_t{kDigits} || expected.size() != kDigits)
        return false;
    for (qsizetype i = 0; i < kDigits; ++i) {
        char16_t c = expected[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a'); // ASCII only: no other letter folds to a digit
        if (c != static_cast<unsigned char>(actual[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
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
        const PackageDigest actual = PackageMd5Hex(packagePath, sha256 ? &*sha256 : nullptr);
        RunLog(QStringLiteral("digest of the package: %1, expected \"%2\"")
                   .arg(actual.read == PackageRead::Whole ? QString::fromStdString(actual.hex)
                                                          : QStringLiteral("unreadable"),
                        expectedMd5));
        if (actual.read == PackageRead::NotOpened)
            return false;
        if (actual.read != PackageRead::Whole) {
            // A package that could not be read to its end is not the one either digest names.
            type = REPORT_MD5_MISMATCH;
        } else if (sha256 && CheckStatement(statement, keys, NowUnixSeconds(), sha256->finish()) !=
                                 SignatureVerdict::Valid) {
            RunLog(QStringLiteral("the publisher's signed statement does not hold for this package"));
            type = REPORT_MD5_MISMATCH;
        } else if (!expectedMd5.isEmpty()) {
            // A digest written in capitals is the same number; blanks or anything else around it
            // still differ.
            type = SameMd5(actual.hex, expectedMd5) ? REPORT_MD5_MATCH : REPORT_MD5_MISMATCH;
        }
    }

    RunLog(QStringLiteral("digest verdict: %1 (report type %2)").arg(Verdict(type), QString::number(type)));
    ReportInstall(type, GetOemId());
    return type != REPORT_MD5_MISMATCH;
}

} // namespace heyu
