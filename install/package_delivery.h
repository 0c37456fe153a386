// From the list of places the package may come from to one verified package, reported once:
// each mirror in turn is fetched from (install/package_fetch.h) and its package checked; one that
// fails either is left for the next.
#pragma once

#include "engine/mirror.h"
#include "install/install_status.h"
#include "install/package_cache.h"
#include "platform/messages.h"
#include "platform/unique_fd.h"

#include <vector>

namespace heyu {

struct Delivery {
    bool ready = false;                             // a package passed its check and may be run
    FailureCause cause = FailureCause::Unspecified; // why not, when not ready
    UniqueFd program;                               // the checked package, open read-only (no writer left)
    QString path;                                   // its name in the cache folder, for the log and argv[0]
};

// Fetches, checks and reports (one report, with the outcome of the last package checked). With
// publisher keys built in, the built-in URL is not among the fallbacks after the manifest's
// mirrors: its package carries no statement of its own.
Delivery DeliverPackage(PackageCache& cache, WindowHandle page, const std::vector<MirrorEntry>& candidates);

} // namespace heyu
