#include "install/report.h"

#include "platform/ini.h"
#include "platform/paths.h"

#include <mutex>

namespace heyu {

namespace {

// The identifier cache. Never destroyed: a worker thread may still ask for the identifier while
// the process ends.
struct OemIdCache {
    std::mutex mutex;
    QString value;
};

OemIdCache& Cache() {
    static auto* cache = new OemIdCache;
    return *cache;
}

} // namespace

QString GetInstallerDir() {
    const QString path = GetModuleFileName();
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString GetOemId() {
    OemIdCache& cache = Cache();
    // Held while the file is read, so two first calls at once read it once and agree.
    std::lock_guard lock(cache.mutex);
    if (!cache.value.isEmpty())
        return cache.value;
    const QString id =
        GetPrivateProfileString(QStringLiteral("oem"), QStringLiteral("OemID"), QStringLiteral("0"), 64,
                                GetInstallerDir() + QStringLiteral("/oem.ini"));
    // An empty value is not kept: the next call reads the file again.
    cache.value = id;
    return id;
}

void ResetOemIdCacheForTesting() {
    OemIdCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.value.clear();
}

} // namespace heyu
