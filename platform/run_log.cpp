/*
 * Keeps one process-wide log behind a mutex. Opening makes a new file in a private folder, deletes
 * the oldest logs, then publishes descriptor, path and start time together. Text is split into
 * lines outside the lock, then stamped, escaped and written under it. An atomic flag lets callers
 * skip all this cheaply while no log is open, but the descriptor, checked under the mutex, has the
 * last word.
 */
#include "platform/run_log.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace heyu {

namespace {

struct Log {
    std::mutex mutex;
    UniqueFd fd;
    QString path;
    std::int64_t startTicks = 0;
    // Read without the mutex as a quick test; a true value may be stale by the time the mutex is
    // taken, so writers check `fd` again.
    std::atomic<bool> open{false};
};

// Never destroyed: the worker thread may still write while the process ends.
Log& TheLog() {
    static auto* log = new Log;
    return *log;
}

// Cached per thread, so the system call is made once for each thread rather than for each message.
long ThreadId() {
    static thread_local const long id = static_cast<long>(::gettid());
    return id;
}

// An unset or empty HOME falls back to the password entry of the effective user; the result is
// empty when that has no folder either.
QString HomeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? QString::fromUtf8(pw->pw_dir) : QString();
}

// Sort key of a log's file name: start time, then the attempt; nothing for other names.
std::optional<std::tuple<QString, int, QString>> LogNameKey(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^heyu-setup-(\d{8}-\d{6})-\d+(?:-(\d+))?\.log$)"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    // A name without the suffix is attempt 1. Compared as a number, attempt 10 sorts after 2,
    // which the names as text would reverse; the fixed-width start time sorts correctly as text.
    const int attempt = m.capturedLength(2) > 0 ? m.captured(2).toInt() : 1;
    return std::make_tuple(m.captured(1), attempt, name);
}

// Deletes the oldest logs in `dirFd` but `current` until `keep` remain, `current` included.
void DeleteOldLogs(int dirFd, const QString& current, int keep) {
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // `dirFd` stays usable for unlinkat below.
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::tuple<QString, int, QString>> logs;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QString::fromUtf8(e->d_name);
        if (name == current)
            continue;
        if (auto key = LogNameKey(name))
            logs.push_back(*key);
    }
    ::closedir(dir);

    std::sort(logs.begin(), logs.end());
    // With `keep` 5 and 7 older logs, `others` is 4 and indexes 0 to 2 go, leaving 4 plus the
    // current one. A `keep` below 1 counts as 1. Adding on the left of the comparison avoids
    // unsigned wraparound when there are fewer logs than `others`.
    const std::size_t others = static_cast<std::size_t>(std::max(keep, 1) - 1);
    for (std::size_t i = 0; i + others < logs.size(); ++i)
        ::unlinkat(dirFd, std::get<2>(logs[i]).toUtf8().constData(), 0);
}

void AppendEscaped(QByteArray& out, std::string_view line) {
    for (const char c : line) {
        // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and get escaped as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            // Four characters and the terminating NUL: byte 0x1b becomes \x1b.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out.append(escaped, 4);
        } else {
            out.append(c);
        }
    }
}

} // namespace

QString RunLogFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? state : HomeFolder() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/heyu-setup"));
}

QString OpenRunLog(int keep) {
    return detail::OpenRunLogIn(RunLogFolder(), QDateTime::currentDateTime(), ::getpid(), keep);
}

QString RunLogPath() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.path;
}

bool RunLogIsOpen() {
    return TheLog().open.load(std::memory_order_acquire);
}

void RunLog(const QString& text) {
    if (RunLogIsOpen())
        RunLogUtf8(text.toUtf8());
}

void RunLogUtf8(QByteArrayView text) {
    Log& log = TheLog();
    if (!log.open.load(std::memory_order_acquire))
        return;

    std::vector<std::string_view> lines;
    std::string_view rest(text.data(), static_cast<std::size_t>(text.size()));
    while (!rest.empty()) {
        // Without a further line break, find returns npos, which min turns into the rest of the
        // text.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // Only blank lines at the end go: "a\n\nb\n\n" is logged as three lines, the middle one empty.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty())
        return;

    const long thread = ThreadId();
    std::lock_guard<std::mutex> lock(log.mutex);
    // The log may have been closed between the flag test and taking the mutex.
    if (!log.fd)
        return;
    // Stamped under the lock, so the stamps rise down the file.
    char stamp[48];
    // Ticks are nanoseconds; 1.5 s after opening, thread 42 gets the stamp "   1.500000 [42] ".
    const double seconds = static_cast<double>(MonotonicTicks() - log.startTicks) / 1e9;
    const int stampLength = std::snprintf(stamp, sizeof stamp, "%11.6f [%ld] ", seconds, thread);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size()) + static_cast<qsizetype>(lines.size()) * 32);
    for (const std::string_view line : lines) {
        out.append(stamp, stampLength);
        AppendEscaped(out, line);
        out.append('\n');
    }
    // One write for all lines: whole lines even if the process dies right after. A full disk
    // loses the lines, never the installation.
    WriteAll(log.fd.get(), out.constData(), static_cast<std::size_t>(out.size()));
}

// Taking the mutex lets a write in progress finish before the descriptor goes.
void CloseRunLog() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.open.store(false, std::memory_order_release);
    log.fd.reset();
    log.path.clear();
}

QString TicksAsMilliseconds(std::int64_t ticks) {
    return QString::number(static_cast<double>(ticks) / 1e6, 'f', 3) + QStringLiteral(" ms");
}

namespace detail {

QString RunLogFileName(const QDateTime& start, std::int64_t pid, int attempt) {
    QString name = QStringLiteral("heyu-setup-") + start.toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'-' +
                   QString::number(pid);
    if (attempt > 1)
        name += u'-' + QString::number(attempt);
    return name + QStringLiteral(".log");
}

// Checks for an open log twice, because the mutex is not held during the file work: first to avoid
// needless work, then to settle a race between two openers.
QString OpenRunLogIn(const QString& folder, const QDateTime& start, std::int64_t pid, int keep) {
    Log& log = TheLog();
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        if (log.fd)
            return log.path;
    }

    // The log names the folders and sources of the user's installation: for the user's eyes only.
    const UniqueFd dir = OpenPrivateFolder(ToNativePath(QDir::cleanPath(folder)));
    if (!dir)
        return QString();
    // O_EXCL with O_NOFOLLOW: neither an existing file nor a link planted under the name is ever
    // written through; the next free name is taken instead.
    UniqueFd file;
    QString name;
    for (int attempt = 1; attempt <= 100 && !file; ++attempt) {
        name = RunLogFileName(start, pid, attempt);
        file.reset(::openat(dir.get(), ToNativePath(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600));
        // Only a taken name is worth another attempt; other errors would recur.
        if (!file && errno != EEXIST)
            return QString();
    }
    // The umask can take bits from the mode passed to openat; fchmod sets exactly 0600.
    if (!file || ::fchmod(file.get(), 0600) != 0)
        return QString();
    DeleteOldLogs(dir.get(), name, keep);

    const QString path = QDir::cleanPath(folder) + u'/' + name;
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        if (log.fd) { // another thread opened one meanwhile; ours goes
            ::unlinkat(dir.get(), ToNativePath(name).constData(), 0);
            return log.path;
        }
        log.fd = std::move(file);
        log.path = path;
        log.startTicks = MonotonicTicks();
        log.open.store(true, std::memory_order_release);
    }
    // Must stay outside the block above: RunLog takes the same non-recursive mutex.
    RunLog(QStringLiteral("heyu-setup run log; started %1, pid %2, program %3")
               .arg(start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODateWithMs),
                    QString::number(pid), GetModuleFileName()));
    return path;
}

} // namespace detail

} // namespace heyu
