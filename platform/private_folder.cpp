/*
 * Creates the folders from the top down, then checks owner and mode on the opened descriptor
 * rather than the path, so the folder checked is the one returned.
 */
#include "platform/private_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

UniqueFd OpenPrivateFolder(const QByteArray& path) {
    if (!path.startsWith('/'))
        return UniqueFd();
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        // A doubled or trailing '/' ends no new component: "/a/b/" creates "/a" and "/a/b" only.
        if (path.at(i - 1) == '/')
            continue;
        const QByteArray dir = path.left(i);
        if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
            return UniqueFd();
    }
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return UniqueFd();
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return UniqueFd();
    return fd;
}

} // namespace heyu
