#include "platform/cache_folder.h"

#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

QString AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return {};
    return QString::fromUtf8(v);
}

} // namespace

QString PackageCacheFolder() {
    QString base = AbsoluteEnv("XDG_CACHE_HOME");
    if (base.isEmpty()) {
        const QString home = AbsoluteEnv("HOME");
        if (home.isEmpty())
            return {};
        base = home + QStringLiteral("/.cache");
    }
    // The base itself is the user's business (it may be shared with other programs); what matters
    // is that our own folder below it is ours alone, which the checks below make sure of.
    if (!QDir().mkpath(base))
        return {};
    const QString folder = QDir::cleanPath(base) + QStringLiteral("/heyu-setup");
    const QByteArray native = ToNativePath(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Not repaired when open to others: somebody else may already have placed files in it.
    const UniqueFd fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder + u'/';
}

} // namespace heyu
