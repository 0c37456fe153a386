#include "install/oem_id.h"

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

// Far more than an identifier file needs.
constexpr qsizetype kOemIniCap = 64 * 1024;

// The bytes of oem.ini, read as the manifest copy is: a link is not followed, and only a regular
// file of at most kOemIniCap bytes is read. A FIFO would hold the reading thread (and with it the
// quit that asks for the identifier), a huge file would be read whole; either gives nothing.
std::optional<QByteArray> ReadOemIni(const QString& path) {
    const UniqueFd fd(::open(ToNativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kOemIniCap)
        return std::nullopt;
    // One byte more than the cap shows a file that grew past it since fstat.
    QByteArray bytes(kOemIniCap + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < bytes.size()) {
        const ssize_t n =
            ::read(fd.get(), bytes.data() + size, static_cast<std::size_t>(bytes.size() - size));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        size += n;
    }
    if (size > kOemIniCap)
        return std::nullopt;
    bytes.truncate(size);
    return bytes;
}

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
    const std::optional<QByteArray> ini = ReadOemIni(GetInstallerDir() + QStringLiteral("/oem.ini"));
    const QString id = ProfileString(ini ? IniFile::parse(*ini) : IniFile(), QStringLiteral("oem"),
                                     QStringLiteral("OemID"), QStringLiteral("0"), 64);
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
