#include "install/package_delivery.h"

#include "engine/masked_url.h"
#include "install/package_check.h"
#include "install/package_fetch.h"
#include "install/page_messages.h"
#include "install/publisher_keys.h"
#include "install/report.h"
#include "platform/run_log.h"

#include <fcntl.h>

namespace heyu {

namespace {

QString ProcPath(int fd) {
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

} // namespace

Delivery DeliverPackage(PackageCache& cache, WindowHandle page, const std::vector<MirrorEntry>& candidates) {
    Delivery delivery;
    if (!cache.valid()) {
        RunLog(QStringLiteral("no private cache folder for the package"));
        delivery.cause = FailureCause::Folder;
        return delivery;
    }
    delivery.path = cache.packagePath();
    const bool keys = !PublisherKeys().empty();
    PackageFetcher fetcher(cache, page);
    std::optional<int> verdict;
    QString lastMd5;
    int tried = 0;
    for (const MirrorEntry& entry : candidates) {
        if (entry.builtIn && keys && candidates.size() > 1)
            continue;
        if (tried > 0) {
            RunLog(QStringLiteral("trying the next source: %1").arg(MaskedUrl(entry.url)));
            PostInstallStatus(page, InstallStatus::NextMirror, tried + 1);
        }
        // A statement that cannot hold for any package (none, expired, made by no key of ours)
        // refuses the run before a byte is fetched; the report has gone out.
        if (!StatementMayHold(entry.url, entry.sign)) {
            delivery.cause = FailureCause::PackageCheck;
            return delivery;
        }
        ++tried;
        lastMd5 = entry.md5;
        // Without publisher keys the statement is not checked, so its size may not bound or name
        // anything either.
        MirrorEntry source = entry;
        if (!keys)
            source.sign = PackageStatement{};
        FetchResult fetched = fetcher.fetch(source);
        if (fetched.end == FetchEnd::DiskFull) {
            RunLog(QStringLiteral("the package does not fit on the disk of %1").arg(delivery.path));
            ReportVerdict(REPORT_MD5_MISMATCH);
            delivery.cause = FailureCause::DiskFull;
            return delivery;
        }
        if (fetched.end == FetchEnd::LocalFault) {
            // Nothing was fetched to report on, as when no folder could be made.
            delivery.cause = FailureCause::Folder;
            return delivery;
        }
        if (fetched.end != FetchEnd::Fetched)
            continue;

        // From here on the package is only read: a descriptor of its own, without any writer
        // left, checked and then started through /proc, so the bytes checked are the bytes run
        // whatever happens to the name.
        UniqueFd readOnly(::open(ProcPath(fetched.file.get()).toUtf8().constData(), O_RDONLY | O_CLOEXEC));
        fetched.file.reset();
        if (!readOnly) {
            delivery.cause = FailureCause::Folder;
            return delivery;
        }
        PostInstallStatus(page, InstallStatus::CheckingPackage, 0);
        verdict = JudgePackage(ProcPath(readOnly.get()), entry.md5, entry.sign);
        if (verdict && *verdict != REPORT_MD5_MISMATCH) {
            ReportVerdict(*verdict);
            delivery.ready = true;
            delivery.program = std::move(readOnly);
            return delivery;
        }
        // Whatever this source gave is no package to continue either.
        RunLog(QStringLiteral("the package from %1 fails its check").arg(MaskedUrl(entry.url)));
        cache.discard();
    }
    ReportVerdict(verdict ? *verdict : NoPackageVerdict(lastMd5));
    delivery.cause = verdict ? FailureCause::PackageCheck : FailureCause::Network;
    return delivery;
}

} // namespace heyu
