// Fetching the package into the user's cache folder over a network that may break: every
// attempt continues the bytes already there, attempts are retried with a bounded back-off, and a
// mirror that keeps failing is left for the next one.
#pragma once

#include "engine/mirror.h"
#include "install/package_cache.h"
#include "platform/messages.h"
#include "platform/unique_fd.h"

namespace heyu {

enum class FetchEnd {
    Fetched,    // the file holds a whole body from this mirror
    Failed,     // this mirror did not deliver it; the next may
    DiskFull,   // the disk cannot hold the package: no mirror will change that
    LocalFault, // the file cannot be made or written: no mirror will change that either
};

struct FetchResult {
    FetchEnd end = FetchEnd::Failed;
    UniqueFd file; // set when Fetched: the package, open for reading and writing
};

// Keeps what a run's attempts share: the cache, the progress shown, the time they started.
class PackageFetcher {
public:
    PackageFetcher(PackageCache& cache, WindowHandle notify);

    // Fetches the package named by `entry` (its URL, and its digest and statement to know a
    // partial file by); posts WM_DOWNLOAD_PROGRESS and, while retrying, WM_INSTALL_STATUS.
    FetchResult fetch(const MirrorEntry& entry);

private:
    PackageCache& m_cache;
    WindowHandle m_notify;
    qint64 m_shown = 0;
    std::int64_t m_startTicks = -1;
};

// The statement's size when it is a number of bytes, else 0.
qint64 SignedSize(const PackageStatement& statement);

} // namespace heyu
