#include "shell/plugin_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstdlib>
#include <unistd.h>

namespace heyu {

namespace {

// A static Qt (the single file) has its plugins linked in.
#if defined(QT_STATIC)
constexpr bool kPluginsLinkedIn = true;
#else
constexpr bool kPluginsLinkedIn = false;
#endif

bool RunsAsRoot() {
    return ::geteuid() == 0 || ::getuid() == 0;
}

void SetOwnPluginFolders() {
    QCoreApplication::setLibraryPaths(OwnPluginFolders());
}

} // namespace

QStringList OwnPluginFolders() {
    QStringList folders;
    // A folder named by the environment is the user's own choice, but not root's to inherit.
    if (!RunsAsRoot()) {
        for (const QString& entry : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts)) {
            const QString folder = QDir(entry).canonicalPath();
            if (!folder.isEmpty() && !folders.contains(folder))
                folders.append(folder);
        }
    }
    // The path comes from the qt.conf compiled into the program (see qt.conf.in), never from one
    // beside it. A static build's plugins are linked in: it loads none from any folder.
    if (!kPluginsLinkedIn) {
        const QString own = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath();
        if (!own.isEmpty() && !folders.contains(own))
            folders.append(own);
    }
    return folders;
}

void UseOnlyQtsOwnPlugins() {
    if (RunsAsRoot()) {
        ::unsetenv("QT_PLUGIN_PATH");
        ::unsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    }
    SetOwnPluginFolders();
    qAddPreRoutine(SetOwnPluginFolders);
}

} // namespace heyu
