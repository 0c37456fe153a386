/*
 * Keeps one number, the highest release serial seen, in a file of the user's state folder. Both
 * public functions open the folder first and reach the file only relative to that descriptor, so
 * the folder cannot be swapped between steps.
 */
#include "install/release_serial.h"

#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <QDir>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

UniqueFd OpenStateFolder(const QString& stateFolder) {
    const QString folder = stateFolder.isEmpty() ? RunLogFolder() : stateFolder;
    return OpenPrivateFolder(ToNativePath(QDir::cleanPath(folder)));
}

std::int64_t ReadSerial(int dirFd) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a pipe put
    // in the file's place; fstat then checks the very file that was opened.
    const UniqueFd fd(::openat(dirFd, kReleaseSerialFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return 0;
    char text[32];
    ssize_t n;
    do
        n = ::read(fd.get(), text, sizeof text);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    std::int64_t serial = 0;
    // Parsing stops at the line end RememberSerial writes: "42\n" gives 42.
    const auto [end, error] = std::from_chars(text, text + n, serial);
    if (error != std::errc() || end == text || serial < 0)
        return 0;
    return serial;
}

} // namespace

std::int64_t RememberedSerial(const QString& stateFolder) {
    const UniqueFd dir = OpenStateFolder(stateFolder);
    return dir ? ReadSerial(dir.get()) : 0;
}

bool RememberSerial(std::int64_t serial, const QString& stateFolder) {
    const UniqueFd dir = OpenStateFolder(stateFolder);
    if (!dir)
        return false;
    // An equal or higher serial needs no write and counts as success.
    if (ReadSerial(dir.get()) >= serial)
        return true;
    // Written under a name of this process, made durable, then renamed over the old file.
    const std::string temp = std::string(kReleaseSerialFile) + "." + std::to_string(::getpid()) + ".new";
    ::unlinkat(dir.get(), temp.c_str(), 0);
    UniqueFd fd(
        ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    const std::string text = std::to_string(serial) + "\n";
    // Synced before the rename, so the final name does not come to stand for data still unwritten.
    const bool written = WriteAll(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!written || ::renameat(dir.get(), temp.c_str(), dir.get(), kReleaseSerialFile) != 0) {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return false;
    }
    ::fsync(dir.get());
    RunLog(QStringLiteral("release serial %1 remembered").arg(serial));
    return true;
}

} // namespace heyu
