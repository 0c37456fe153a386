#include "shell/install_dir.h"

#include <QDir>

namespace heyu {

QString FolderFromUninstallString(const QString& value) {
    // Setup programs commonly store the value quoted; the folder must not begin with a quotation mark.
    const bool quoted = value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
    const QString text = quoted ? value.mid(1, value.size() - 2) : value;
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash < 0 ? QString() : text.left(slash);
}

QString DefaultInstallDir() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base =
        dataHome.startsWith(u'/') ? dataHome : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/禾屿");
}

QString AppendProductFolder(const QString& chosen) {
    QString path = chosen;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path + QStringLiteral("禾屿");
}

} // namespace heyu
