#include "controls/skin_images.h"

#include "controls/skin_error_box.h"
#include "platform/paths.h"
#include "platform/temp.h"
#include "platform/unique_fd.h"
#include "res/resources.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

// The path of every skin file written goes to this category's debug output (off unless enabled
// with QT_LOGGING_RULES="heyu.skin.debug=true"); nothing else is logged.
Q_LOGGING_CATEGORY(lcSkin, "heyu.skin", QtWarningMsg)

ServiceSlot<void(const QString&)>& Reporter() {
    static ServiceSlot<void(const QString&)> slot(&ShowSkinErrorBox);
    return slot;
}

QByteArray ResourceBytes(int id, int scale) {
    QFile file(SkinResourcePath(id, scale));
    if (!file.open(QIODevice::ReadOnly))
        return {}; // no such resource: the file is left empty
    return file.readAll();
}

// Whether `native` names a regular file (not through a link) that holds `bytes` already.
bool HoldsAlready(const QByteArray& native, const QByteArray& bytes) {
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != bytes.size())
        return false;
    QByteArray held(bytes.size(), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < held.size()) {
        const ssize_t n = ::read(fd.get(), held.data() + done, static_cast<std::size_t>(held.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return held == bytes;
}

// Creates or truncates `path` and writes `bytes` into it. Returns 0 or the errno of the failure.
// A link under the name is refused (O_NOFOLLOW), and so is anything but a regular file: opening a
// planted FIFO without O_NONBLOCK would block the UI thread forever.
// A file that holds the bytes already is left as it is. Every start extracts the same pictures,
// and truncating a file waits until what the previous start wrote into it is on the disk
// (milliseconds a file on a busy disk, before the window's first paint), then has it written again.
int WriteSkinFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = ToNativePath(path);
    if (HoldsAlready(native, bytes))
        return 0;
    UniqueFd fd(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
    if (!fd)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (!WriteAll(fd.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())))
        return errno != 0 ? errno : EIO;
    if (::close(fd.release()) != 0)
        return errno;
    return 0;
}

void Report(int error, const QString& folder) {
    const QString message = QStringLiteral("error : %1 path: %2 ").arg(QString::number(error), folder);
    Reporter()(message);
}

} // namespace

QString ExtractSkinImage(int id, const QString& name) {
    const QByteArray bytes = ResourceBytes(id, 1);
    const QString folder = GetTempPath();

    // Without a temporary folder the path would be relative to the current directory, and a name
    // with a separator would leave the folder: neither is written, nor handed to a control.
    if (folder.isEmpty()) {
        Report(ENOENT, folder);
        return {};
    }
    const QString path = folder + name;
    qCDebug(lcSkin).noquote() << path;
    if (name.contains(QLatin1Char('/'))) {
        Report(EINVAL, folder);
        return path;
    }
    // One message at most: the first failure of the two files.
    int error = WriteSkinFile(path, bytes);
    if (!name.isEmpty()) {
        const int error2x = WriteSkinFile(HighResolutionSkinPath(path), ResourceBytes(id, 2));
        if (error == 0)
            error = error2x;
    }
    if (error != 0)
        Report(error, folder);
    return path;
}

QString HighResolutionSkinPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no extension, or a name that only starts with a dot
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

SkinErrorReporter SetSkinErrorReporter(SkinErrorReporter reporter) {
    return Reporter().replace(std::move(reporter));
}

} // namespace heyu
