#include "install/package_cache.h"

#include "platform/cache_folder.h"
#include "platform/paths.h"
#include "platform/run_log.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

// One "key value" line per field; values are single-line (URLs, hex, header values).
QByteArray Serialise(const PackageIdentity& id) {
    QByteArray text;
    const auto line = [&](const char* key, const QByteArray& value) {
        text += key;
        text += ' ';
        text += value;
        text += '\n';
    };
    line("url", id.url.toUtf8());
    line("md5", id.md5.toUtf8());
    line("sha256", id.sha256.toUtf8());
    line("size", id.size.toUtf8());
    line("etag", id.etag);
    line("last-modified", id.lastModified);
    return text;
}

bool Parse(const QByteArray& text, PackageIdentity& id) {
    int fields = 0;
    for (const QByteArray& l : text.split('\n')) {
        const qsizetype space = l.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray key = l.left(space), value = l.mid(space + 1);
        ++fields;
        if (key == "url")
            id.url = QString::fromUtf8(value);
        else if (key == "md5")
            id.md5 = QString::fromUtf8(value);
        else if (key == "sha256")
            id.sha256 = QString::fromUtf8(value);
        else if (key == "size")
            id.size = QString::fromUtf8(value);
        else if (key == "etag")
            id.etag = value;
        else if (key == "last-modified")
            id.lastModified = value;
        else
            --fields;
    }
    return fields == 6;
}

QByteArray ReadSmallFile(const QString& path) {
    const UniqueFd fd(::open(ToNativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > 64 * 1024)
        return {};
    QByteArray data(qsizetype(st.st_size), '\0');
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        done += n;
    }
    return data;
}

// The same package: a signed statement names it by content; without one only the same URL with
// the same digest to check it against may be continued (the validator is then sent with the range
// request and a changed file comes whole).
bool SamePackage(const PackageIdentity& had, const PackageIdentity& want) {
    if (!want.sha256.isEmpty())
        return had.sha256 == want.sha256 && had.size == want.size;
    return had.sha256.isEmpty() && !want.md5.isEmpty() && had.url == want.url && had.md5 == want.md5;
}

} // namespace

PackageCache::PackageCache(const QString& packageName) : m_folder(PackageCacheFolder()), m_name(packageName) {
    if (m_name.isEmpty() || m_name.contains(u'/'))
        m_folder.clear();
}

UniqueFd PackageCache::open(const PackageIdentity& want, TransferState& state) {
    state = TransferState{};
    if (!valid())
        return {};
    if (m_newFile) {
        // An earlier source's new file that never received a byte.
        ::unlink(ToNativePath(newPath()).constData());
        m_newFile = false;
    }
    const QByteArray path = ToNativePath(packagePath());

    PackageIdentity had;
    if (Parse(ReadSmallFile(recordPath()), had) && SamePackage(had, want)) {
        UniqueFd fd(::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_nlink == 1 && (want.size.isEmpty() || st.st_size <= want.size.toLongLong())) {
            // The URL may be another mirror's: a signed package is the same bytes wherever it lies.
            had.url = want.url;
            if (!record(had))
                return {};
            state.have = st.st_size;
            state.etag = had.etag;
            state.lastModified = had.lastModified;
            RunLog(QStringLiteral("continuing the partial package %1 from byte %2")
                       .arg(packagePath(), QString::number(state.have)));
            const int flags = ::fcntl(fd.get(), F_GETFL);
            if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
                return {};
            return fd;
        }
    }

    const QByteArray fresh = ToNativePath(newPath());
    ::unlink(fresh.constData());
    UniqueFd fd(::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!fd)
        RunLog(QStringLiteral("the package file %1 cannot be created: %2")
                   .arg(newPath(), QString::fromLocal8Bit(::strerror(errno))));
    m_newFile = bool(fd);
    return fd;
}

bool PackageCache::record(const PackageIdentity& id) {
    if (!valid())
        return false;
    if (m_newFile) {
        // The record goes first: for a moment there is a partial without one, never one with the
        // record of another.
        ::unlink(ToNativePath(recordPath()).constData());
        if (::rename(ToNativePath(newPath()).constData(), ToNativePath(packagePath()).constData()) != 0)
            return false;
        m_newFile = false;
    }
    const QString temp = recordPath() + QStringLiteral(".new");
    const QByteArray nativeTemp = ToNativePath(temp);
    ::unlink(nativeTemp.constData());
    const QByteArray text = Serialise(id);
    UniqueFd fd(::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !WriteAll(fd.get(), text.constData(), std::size_t(text.size())) || ::fsync(fd.get()) != 0) {
        ::unlink(nativeTemp.constData());
        return false;
    }
    fd.reset();
    return ::rename(nativeTemp.constData(), ToNativePath(recordPath()).constData()) == 0;
}

void PackageCache::discard() {
    if (!valid())
        return;
    // The record first: a partial without a record is never continued.
    ::unlink(ToNativePath(recordPath()).constData());
    ::unlink(ToNativePath(packagePath()).constData());
    ::unlink(ToNativePath(newPath()).constData());
    m_newFile = false;
}

} // namespace heyu
