#include "install/created_folders.h"

#include "platform/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

CreatedFolders CreatedFolders::Missing(const QString& folder) {
    CreatedFolders created;
    QByteArray path = ToNativePath(folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    // lstat: a link in the way is something that exists, and never a folder of ours to remove.
    struct stat st {};
    while (path.size() > 1 && ::lstat(path.constData(), &st) != 0 && errno == ENOENT) {
        created.m_missing.push_back(path);
        const qsizetype slash = path.lastIndexOf('/');
        if (slash <= 0)
            break;
        path.truncate(slash);
    }
    return created;
}

void CreatedFolders::RemoveEmpty() const {
    // rmdir removes only an empty folder: nothing the product or the user put there is lost.
    for (const QByteArray& path : m_missing) {
        if (::rmdir(path.constData()) != 0)
            return;
    }
}

} // namespace heyu
