/*
 * Finds the running program's path and creates folder chains. The real path is read once and kept,
 * while the override is looked at first on each call, under its mutex, so clearing it brings the
 * kept path back.
 */
#include "platform/paths.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace heyu {

namespace {

std::mutex g_exeMutex;
QString g_exeOverride; // guarded by g_exeMutex

QString ReadSelfExe() {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts silently and adds no terminator, so a completely filled buffer may hold
        // only part of the path; only n below the size proves it whole.
        if (static_cast<std::size_t>(n) < buf.size())
            return QString::fromUtf8(buf.data(), n);
        buf.resize(buf.size() * 2); // possibly cut: try again with room to spare
    }
}

} // namespace

QString GetModuleFileName() {
    {
        std::lock_guard lock(g_exeMutex);
        if (!g_exeOverride.isEmpty())
            return g_exeOverride;
    }
    static const QString real = ReadSelfExe();
    return real;
}

void SetExecutablePathForTesting(const QString& path) {
    std::lock_guard lock(g_exeMutex);
    g_exeOverride = path;
}

bool MakeSureDirectoryPathExists(const QString& path) {
    const QByteArray native = ToNativePath(path);
    const qsizetype last = native.lastIndexOf('/');
    if (last < 0)
        return true; // no directory part: nothing to create
    for (qsizetype i = 0; i <= last; ++i) {
        // For "/a//b/c" this creates "/a" and then "/a//b"; "c" lies after the last '/' and is
        // left alone.
        if (native.at(i) != '/' || i == 0 || native.at(i - 1) == '/')
            continue; // only at the end of each non-empty component
        const QByteArray dir = native.left(i);
        if (::mkdir(dir.constData(), 0755) == 0)
            continue;
        if (errno != EEXIST)
            return false;
        // EEXIST is also reported for a plain file. stat follows links, so a link to a directory
        // is accepted.
        struct stat st {};
        if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

QByteArray ToNativePath(const QString& path) { return path.toUtf8(); }

} // namespace heyu
