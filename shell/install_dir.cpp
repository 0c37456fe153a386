#include "shell/install_dir.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

static_assert(kInstallDirMaxBytes == PATH_MAX - 2 - NAME_MAX);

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

QString ExpandFolderText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == u'~')
        return QDir::homePath();
    if (trimmed.startsWith(QStringLiteral("~/"))) {
        QString home = QDir::homePath();
        if (home.endsWith(u'/'))
            home.chop(1); // the home folder is "/"
        return home + trimmed.mid(1);
    }
    return trimmed;
}

namespace {

QString Quoted(const QString& path) {
    return QStringLiteral("“") + path + QStringLiteral("”");
}

// The folder that holds `path` ("/a/b" gives "/a", "/a" gives "/").
QString ParentOf(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

bool WritableFolder(const QByteArray& native) {
    // The effective user decides, as it does when the folder is made and written.
    return ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Why the folder cannot be made or written where it is, or an empty string.
QString PlaceProblem(const QString& folder) {
    QString path = folder;
    for (;;) {
        const QByteArray native = path.toUtf8();
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return QStringLiteral("%1不是文件夹，无法在此安装。").arg(Quoted(path));
            if (WritableFolder(native))
                return QString();
            if (path == folder)
                return QStringLiteral("没有权限写入%1，请选择其他安装目录。").arg(Quoted(path));
            return QStringLiteral("没有权限在%1中创建文件夹，请选择其他安装目录。").arg(Quoted(path));
        }
        const int error = errno;
        if (error == EACCES)
            return QStringLiteral("没有权限进入%1，请选择其他安装目录。").arg(Quoted(ParentOf(path)));
        if (error != ENOENT && error != ENOTDIR)
            return QStringLiteral("无法在%1安装。").arg(Quoted(folder));
        struct stat link {};
        if (error == ENOENT && ::lstat(native.constData(), &link) == 0)
            return QStringLiteral("%1是一个失效的链接，无法在此安装。").arg(Quoted(path));
        if (path == u'/')
            return QStringLiteral("无法在%1安装。").arg(Quoted(folder));
        // Missing (or below a file, which the walk up reaches): it will be made inside its parent.
        path = ParentOf(path);
    }
}

// Whether others could change what lies in `st`'s folder: write into it (unless the sticky bit keeps
// them to their own names) or, owning it, do anything with it.
QString TrustProblem(const QString& path, const struct stat& st, bool mayBeRoot) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me && !(mayBeRoot && st.st_uid == 0))
        return QStringLiteral("%1属于其他用户，安装在其中不安全，请选择其他安装目录。").arg(Quoted(path));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return QStringLiteral("其他用户可以写入%1，安装在其中不安全，请选择其他安装目录。").arg(Quoted(path));
    return QString();
}

// Why the folder is not safe to install into, or an empty string. The folder, or where it will be
// made when it does not exist yet (its nearest existing parent), must be the user's own and closed
// to others' writes, unless sticky: anyone who may write there could put their own program under
// a name the setup program or the launcher is then started from, or rename the folder away. Every
// folder above it must be the user's or root's, and closed to others' writes unless sticky, so
// that nobody can move the folder away between this check and the installation.
QString SafetyProblem(const QString& folder) {
    QString path = folder;
    bool nearest = true;
    for (;;) {
        struct stat st {};
        if (::stat(path.toUtf8().constData(), &st) == 0) {
            if (QString problem = TrustProblem(path, st, !nearest); !problem.isEmpty())
                return problem;
            nearest = false;
        }
        if (path == u'/')
            return QString();
        path = ParentOf(path);
    }
}

} // namespace

InstallDirChoice TakeInstallDir(const QString& text) {
    const QString folder = ExpandFolderText(text);
    if (folder.isEmpty())
        return {{}, QStringLiteral("请输入安装目录。")};
    if (!folder.isValidUtf16())
        return {{}, QStringLiteral("安装目录中含有无效的字符。")};
    for (const QChar c : folder)
        if (c.category() == QChar::Other_Control)
            return {{}, QStringLiteral("安装目录中含有控制字符（如换行），不能用作文件夹名。")};
    if (!folder.startsWith(u'/'))
        return {{}, QStringLiteral("请输入完整的安装目录，以“/”或“~/”开头。")};
    // Every file the setup program puts into the folder has a path of the folder, '/' and a name
    // of up to NAME_MAX bytes, within PATH_MAX with its terminating NUL.
    QString bare = folder;
    while (bare.size() > 1 && bare.endsWith(u'/'))
        bare.chop(1);
    if (bare.toUtf8().size() > kInstallDirMaxBytes)
        return {{},
                QStringLiteral("安装目录太长：整个路径最多 %1 字节（UTF-8），以便在其中存放安装的文件。")
                    .arg(kInstallDirMaxBytes)};
    for (const QStringView name : QStringView(folder).split(u'/'))
        if (name.toUtf8().size() > NAME_MAX)
            return {
                {},
                QStringLiteral("安装目录中的文件夹名太长：每个名字最多 %1 字节（UTF-8）。").arg(NAME_MAX)};
    if (QString problem = PlaceProblem(folder); !problem.isEmpty())
        return {{}, problem};
    if (QString problem = SafetyProblem(folder); !problem.isEmpty())
        return {{}, problem};
    return {folder, {}};
}

QString NearestExistingFolder(const QString& text) {
    QString path = ExpandFolderText(text);
    if (!path.startsWith(u'/') || !path.isValidUtf16())
        return QDir::homePath();
    for (;;) {
        struct stat st {};
        if (::stat(path.toUtf8().constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return path;
        if (path == u'/')
            return QDir::homePath();
        path = ParentOf(path);
    }
}

QString BrowseStartFolder(const QString& text) {
    QString path = ExpandFolderText(text);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path.startsWith(u'/') && path.section(u'/', -1) == QStringLiteral("禾屿"))
        path = ParentOf(path);
    return NearestExistingFolder(path);
}

} // namespace heyu
