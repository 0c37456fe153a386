#include "platform/temp.h"

#include "platform/paths.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString FromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return {};
    return QString::fromUtf8(v);
}

// A directory of ours that nobody else may enter, checked through a descriptor that cannot
// follow a link.
bool IsPrivateFolder(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok =
        ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    ::close(fd);
    return ok;
}

} // namespace

namespace detail {

QString PrivateTempFolderUnder(const QString& base) {
    if (base.isEmpty())
        return {};
    const QString folder = WithSlash(base) + QStringLiteral("heyu-") + QString::number(::geteuid());
    const QByteArray native = ToNativePath(folder);

    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};

    // Check what is there now through a descriptor that cannot follow a link, so the check and the
    // mode fix apply to the same directory.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {}; // a link (ELOOP), no directory (ENOTDIR), or unreadable
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok)
        return {};
    return WithSlash(folder);
}

} // namespace detail

QString PrivateFolderFromEnv(const char* name) {
    const QString dir = FromEnv(name);
    if (!dir.startsWith(QLatin1Char('/')) || !IsPrivateFolder(ToNativePath(dir)))
        return {};
    return WithSlash(dir);
}

QString GetTempPath() {
    // A folder others may write (TMPDIR=/tmp) would let them plant the fixed-name files before us.
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"})
        if (QString dir = PrivateFolderFromEnv(name); !dir.isEmpty())
            return dir;
    return detail::PrivateTempFolderUnder(QStringLiteral("/tmp"));
}

QString GetTempFileName(const QString& dir, const QString& prefix) {
    // An empty folder would mean the current directory; the installer writes only to its temp
    // folder, so refuse it.
    if (dir.isEmpty())
        return {};
    QByteArray name = ToNativePath(WithSlash(dir) + prefix) + QByteArrayLiteral("XXXXXX.tmp");
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC); // O_EXCL, mode 0600
    if (fd < 0)
        return {};
    ::close(fd);
    return QString::fromUtf8(name);
}

bool IsInTempPath(const QString& path) {
    const QString temp = GetTempPath();
    if (temp.isEmpty() || path.isEmpty())
        return false;
    const QString root = QDir::cleanPath(temp);
    const QString cleaned = QDir::cleanPath(path);
    if (root == QLatin1String("/"))
        return cleaned.startsWith(QLatin1Char('/'));
    return cleaned.startsWith(root + QLatin1Char('/'));
}

} // namespace heyu
