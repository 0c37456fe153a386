#include "install/package_check.h"

#include "engine/masked_url.h"
#include "engine/md5.h"
#include "install/install_driver.h"
#include "install/oem_id.h"
#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "install/release_serial.h"
#include "install/report.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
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

// The rules a statement meets in this run: besides the build's own, a release older than the newest
// this user's installer has verified is refused (a mirror serving an old, validly signed package
// with known faults).
StatementRules RunRules() {
    StatementRules rules = BuiltInStatementRules();
    rules.minimumSerial = std::max(rules.minimumSerial, RememberedSerial());
    return rules;
}

// Whether the signed statement holds for the package; the run log says why not. A statement that
// holds raises the remembered serial.
bool StatementHolds(const PackageStatement& statement, const std::vector<PublicKey>& keys,
                    const PackageFacts& package) {
    const SignatureVerdict verdict = CheckStatement(statement, keys, NowUnixSeconds(), package, RunRules());
    if (verdict != SignatureVerdict::Valid) {
        RunLog(QStringLiteral("signature refused: ") + SignatureFailure(verdict));
        return false;
    }
    RememberSerial(StatementSerial(statement));
    return true;
}

} // namespace

QString SignatureFailure(SignatureVerdict verdict) {
    const char* name = VerdictName(verdict);
    switch (verdict) {
    case SignatureVerdict::Missing:
        return QStringLiteral("no signed statement comes with the package (%1)").arg(name);
    case SignatureVerdict::Malformed:
        return QStringLiteral("the signed statement is not of its form (%1)").arg(name);
    case SignatureVerdict::BadSignature:
        return QStringLiteral("no publisher key of this installer made the signature (%1)").arg(name);
    case SignatureVerdict::Expired:
        return QStringLiteral("the signed statement has expired (%1)").arg(name);
    case SignatureVerdict::SizeDiffers:
        return QStringLiteral("the package's size differs from the signed one (%1)").arg(name);
    case SignatureVerdict::DigestDiffers:
        return QStringLiteral("the package's SHA-256 differs from the signed one (%1)").arg(name);
    default:
        return QStringLiteral("the signed statement does not hold (%1)").arg(name);
    }
}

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

bool StatementMayHold(const QString& url, const PackageStatement& statement) {
    const std::vector<PublicKey>& keys = PublisherKeys();
    if (keys.empty())
        return true;
    const SignatureVerdict verdict =
        CheckStatement(statement, keys, NowUnixSeconds(), std::nullopt, RunRules());
    if (verdict == SignatureVerdict::Valid)
        return true;
    RunLog(QStringLiteral("signature refused before the download of %1: %2")
               .arg(MaskedUrl(url), SignatureFailure(verdict)));
    RunLog(QStringLiteral("digest verdict: %1 (report type %2)")
               .arg(Verdict(REPORT_MD5_MISMATCH), QString::number(REPORT_MD5_MISMATCH)));
    ReportInstall(REPORT_MD5_MISMATCH, GetOemId());
    return false;
}

std::optional<int> JudgePackage(const QString& packagePath, const QString& expectedMd5,
                                const PackageStatement& statement) {
    if (packagePath.isEmpty())
        return std::nullopt;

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
            return std::nullopt;
        if (actual.read != PackageRead::Whole) {
            // A package that could not be read to its end is not the one either digest names.
            type = REPORT_MD5_MISMATCH;
        } else if (sha256 && !StatementHolds(statement, keys, sha256->finish())) {
            type = REPORT_MD5_MISMATCH;
        } else if (!expectedMd5.isEmpty()) {
            // A digest written in capitals is the same number; blanks or anything else around it
            // still differ.
            type = SameMd5(actual.hex, expectedMd5) ? REPORT_MD5_MATCH : REPORT_MD5_MISMATCH;
        }
    }
    RunLog(QStringLiteral("digest verdict: %1 (report type %2)").arg(Verdict(type), QString::number(type)));
    return type;
}

void ReportVerdict(int type) {
    ReportInstall(type, GetOemId());
}

int NoPackageVerdict(const QString& expectedMd5) {
    // What a check of a missing or cut package gives: a mismatch wherever a digest or a
    // signature was expected.
    const int type = !expectedMd5.isEmpty() || !PublisherKeys().empty() ? REPORT_MD5_MISMATCH : REPORT_NO_MD5;
    RunLog(QStringLiteral("no package was fetched (report type %1)").arg(type));
    return type;
}

bool VerifyAndReport(QString packagePath, QString expectedMd5, const PackageStatement& statement) {
    const std::optional<int> type = JudgePackage(packagePath, expectedMd5, statement);
    if (!type)
        return false;
    ReportVerdict(*type);
    return *type != REPORT_MD5_MISMATCH;
}

} // namespace heyu
