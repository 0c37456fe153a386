/*
 * Gets one mirror's package into the cache file by repeating transfer attempts until one completes
 * or the mirror is given up. fetch() opens the cache file, settles the expected size and loops
 * over TransferAttempt(), with one TransferState carrying the position from attempt to attempt.
 * How an attempt ends decides between returning, starting again from byte 0, continuing at once
 * and waiting first. The progress shown and the start time outlast a call, so the same fetcher has
 * to serve a run's mirrors in turn. A Fetched result does not mean the content was checked; that
 * is left to the caller.
 */
#include "install/package_fetch.h"

#include "engine/masked_url.h"
#include "engine/settings.h"
#include "install/install_status.h"
#include "install/page_messages.h"
#include "platform/clock.h"
#include "platform/run_log.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace heyu {

namespace {

QString Describe(AttemptEnd end) {
    switch (end) {
    case AttemptEnd::Complete:
        return QStringLiteral("complete");
    case AttemptEnd::Broken:
        return QStringLiteral("broken off");
    case AttemptEnd::ServerError:
        return QStringLiteral("refused by the server");
    case AttemptEnd::Untrusted:
        return QStringLiteral("the server's certificate does not verify");
    case AttemptEnd::TooLarge:
        return QStringLiteral("more bytes than the package may have");
    case AttemptEnd::NoResume:
        return QStringLiteral("the server cannot continue the file");
    case AttemptEnd::DiskFull:
        return QStringLiteral("not enough free space");
    case AttemptEnd::LocalFault:
        return QStringLiteral("the package file cannot be written");
    case AttemptEnd::NotStarted:
        return QStringLiteral("not started");
    }
    return QString();
}

// A client error other than a timeout or a rate limit will not change on asking again.
bool LastingRefusal(const AttemptResult& r) {
    // A 404 therefore gives the mirror up after one attempt, while 429 or 503 can still be
    // retried.
    return r.end == AttemptEnd::ServerError && r.status >= 400 && r.status < 500 && r.status != 408 &&
           r.status != 429;
}

// When the free space cannot be read, the answer is yes and the transfer is left to find out. Both
// factors are widened first so that the product is not cut to a narrower type.
bool RoomFor(int fd, qint64 bytes) {
    struct statvfs vfs {};
    return bytes <= 0 || ::fstatvfs(fd, &vfs) != 0 || qint64(vfs.f_bavail) * qint64(vfs.f_frsize) >= bytes;
}

} // namespace

// Empty, non-numeric, overflowing, zero and negative texts all give 0, which fetch() takes as "no
// signed size".
qint64 SignedSize(const PackageStatement& statement) {
    bool ok = false;
    const qint64 size = statement.size.toLongLong(&ok);
    return ok && size > 0 ? size : 0;
}

PackageFetcher::PackageFetcher(PackageCache& cache, WindowHandle notify) : m_cache(cache), m_notify(notify) {}

FetchResult PackageFetcher::fetch(const MirrorEntry& entry) {
    const ServerSettings& settings = Settings();
    // Set by the first fetch alone, so the retry budget is shared by the mirrors and not renewed
    // for each.
    if (m_startTicks < 0)
        m_startTicks = MonotonicTicks();
    // The validators stay empty here because they are known only once a server has answered;
    // bodyStarts fills them in.
    const PackageIdentity want{entry.url, entry.md5, entry.sign.sha256, entry.sign.size, {}, {}};
    RunLog(QStringLiteral("download %1 into %2").arg(MaskedUrl(entry.url), m_cache.packagePath()));
    TransferState state;
    UniqueFd file = m_cache.open(want, state);
    if (!file)
        return {FetchEnd::LocalFault, {}};
    // Another source's file starts again from its beginning, and the bar with it (the status line
    // has said that the next source is tried); a continued one never shows less than before.
    m_shown = std::min(m_shown, state.have);

    const qint64 signedSize = SignedSize(entry.sign);
    if (signedSize > 0) {
        state.total = signedSize;
        // An earlier run can have ended after the last byte but before the package was used, so no
        // request is needed.
        if (state.have == signedSize) {
            RunLog(QStringLiteral("the partial package is already whole"));
            PostDownloadProgress(m_notify, signedSize, signedSize);
            return {FetchEnd::Fetched, std::move(file)};
        }
        // Only the missing bytes need room: with 300 of 1000 already held, 700 must be free.
        if (!RoomFor(file.get(), signedSize - state.have)) {
            RunLog(QStringLiteral("not enough free space for the package's %1 bytes").arg(signedSize));
            return {FetchEnd::DiskFull, {}};
        }
    }

    AttemptRequest request;
    request.url = entry.url;
    // Borrowed: `file` keeps ownership and must stay open for as long as attempts run.
    request.fd = file.get();
    request.limit = signedSize > 0 ? signedSize : settings.packageSizeCap;
    request.sizeIsSigned = signedSize > 0;
    request.notify = m_notify;
    request.bodyStarts = [&](const TransferState& now) {
        if (now.restarted)
            PostInstallStatus(m_notify, InstallStatus::Restarting, 0);
        PackageIdentity id = want;
        id.etag = now.etag;
        id.lastModified = now.lastModified;
        return m_cache.record(id);
    };

    int delayMs = settings.retryFirstDelayMs;
    int barren = 0;
    qint64 furthest = state.have; // progress is bytes beyond any the file held before
    int refusedResume = 0;
    for (int attempt = 1;; ++attempt) {
        request.shown = m_shown;
        const qint64 from = state.have;
        const AttemptResult r = TransferAttempt(request, state);
        m_shown = r.shown;
        RunLog(QStringLiteral("attempt %1 at %2 from byte %3: %4, %5 bytes received")
                   .arg(QString::number(attempt), MaskedUrl(entry.url), QString::number(from),
                        Describe(r.end), QString::number(r.received)));
        switch (r.end) {
        case AttemptEnd::Complete:
            return {FetchEnd::Fetched, std::move(file)};
        case AttemptEnd::DiskFull:
            return {FetchEnd::DiskFull, {}};
        case AttemptEnd::LocalFault:
            return {FetchEnd::LocalFault, {}};
        case AttemptEnd::Untrusted:
        case AttemptEnd::TooLarge:
        case AttemptEnd::NotStarted:
            return {FetchEnd::Failed, {}};
        case AttemptEnd::NoResume:
            // Once more from byte 0; a server that cannot even do that is left.
            if (++refusedResume > 1)
                return {FetchEnd::Failed, {}};
            // The reset drops the position and the validators, and also the total, which is why
            // the signed size is put back.
            state = TransferState{};
            state.total = signedSize;
            furthest = 0;
            PostInstallStatus(m_notify, InstallStatus::Restarting, 0);
            continue;
        case AttemptEnd::ServerError:
        case AttemptEnd::Broken:
            break;
        }
        if (LastingRefusal(r) || attempt >= settings.attemptsPerMirror)
            return {FetchEnd::Failed, {}};
        // Measured against the furthest point, not this attempt's start: after 5000 bytes, a
        // restart that breaks at 3000 is no progress, but one reaching 6000 is.
        if (state.have > furthest) {
            furthest = state.have;
            // The connection was cut after some progress: go on at once, the way a flaky link
            // needs, and start the back-off again from its beginning.
            barren = 0;
            delayMs = settings.retryFirstDelayMs;
            continue;
        }
        if (++barren >= settings.attemptsWithoutProgress)
            return {FetchEnd::Failed, {}};
        const std::int64_t elapsedMs = (MonotonicTicks() - m_startTicks) / 1000000;
        // The coming wait is counted in advance: with a 60 s budget, 58 s gone and a 4 s delay, it
        // stops now instead of sleeping past the limit.
        if (elapsedMs + delayMs > std::int64_t{settings.retryBudgetS} * 1000) {
            RunLog(QStringLiteral("no more retries: the time for them is spent"));
            return {FetchEnd::Failed, {}};
        }
        // Rounded up to whole seconds, so 1500 ms is shown as 2 and 500 ms as 1, not 0.
        PostInstallStatus(m_notify, InstallStatus::Retrying, (delayMs + 999) / 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        delayMs = std::min(delayMs * 2, settings.retryMaxDelayMs);
    }
}

} // namespace heyu
