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

// QT_PLUGIN_PATH as the process was given it (root's dropped), kept while the variable is lent out
// during the application object's construction.
QByteArray& GivenPluginPath() {
    static QByteArray path = qgetenv("QT_PLUGIN_PATH");
    return path;
}

// Inside the application object's constructor: the paths once more, and the environment as given
// (the setup program inherits it).
void SetOwnPluginFolders() {
    if (GivenPluginPath().isEmpty())
        ::unsetenv("QT_PLUGIN_PATH");
    else
        ::setenv("QT_PLUGIN_PATH", GivenPluginPath().constData(), 1);
    QCoreApplication::setLibraryPaths(OwnPluginFolders());
}

} // namespace

QStringList OwnPluginFolders() {
    // A plugin built for a shared Qt (the desktop's own, through QT_PLUGIN_PATH) would bring a
    // second Qt into a static one: a static build's plugins are all linked in.
    if (kPluginsLinkedIn)
        return {};
    QStringList folders;
    // A folder named by the environment is the user's own choice, but not root's to inherit.
    if (!RunsAsRoot()) {
        for (const QString& entry :
             QString::fromLocal8Bit(GivenPluginPath()).split(u':', Qt::SkipEmptyParts)) {
            const QString folder = QDir(entry).canonicalPath();
            if (!folder.isEmpty() && !folders.contains(folder))
                folders.append(folder);
        }
    }
    // The path comes from the qt.conf compiled into the program (see qt.conf.in), never from one
    // beside it.
    const QString own = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath();
    if (!own.isEmpty() && !folders.contains(own))
        folders.append(own);
    return folders;
}

void UseOnlyQtsOwnPlugins() {
    if (RunsAsRoot()) {
        ::unsetenv("QT_PLUGIN_PATH");
        ::unsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    }
    (void)GivenPluginPath();
    // The application object's constructor recomputes the paths with the executable's folder in
    // them, then takes out what was taken out of the paths known before it. The platform plugin
    // and its theme are looked for right there, inside the constructor. So the executable's
    // folder (as Qt finds it: the folder of /proc/self/exe, links resolved) is made one of the
    // paths known before, through the environment, and taken out; the constructor then never
    // looks there. The environment is given back inside the constructor.
    const QString ownFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).canonicalPath();
    if (!ownFolder.isEmpty()) {
        QByteArray lent = ownFolder.toLocal8Bit();
        if (!GivenPluginPath().isEmpty())
            lent += ':' + GivenPluginPath();
        ::setenv("QT_PLUGIN_PATH", lent.constData(), 1);
    }
    QCoreApplication::setLibraryPaths(OwnPluginFolders());
    qAddPreRoutine(SetOwnPluginFolders);
}

} // namespace heyu
