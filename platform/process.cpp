#include "platform/process.h"

#include "platform/paths.h"
#include "platform/run_log.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace heyu {

namespace {

// Waits for one specific child, retrying on EINTR. Nothing when the wait fails.
std::optional<int> WaitForChild(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            return status;
        if (r < 0 && errno == EINTR)
            continue;
        return std::nullopt;
    }
}

} // namespace

std::optional<int> SpawnAndWait(const QStringList& argv) {
    if (argv.isEmpty() || argv.front().isEmpty())
        return std::nullopt;
    QByteArrayList args;
    args.reserve(argv.size());
    for (const QString& a : argv)
        args.append(ToNativePath(a));
    std::vector<char*> cargv;
    cargv.reserve(args.size() + 1);
    for (QByteArray& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // posix_spawn, not posix_spawnp: the program path is used as given, never searched in $PATH.
    // glibc reports exec failures (ENOENT, EACCES, ENOEXEC) as its result.
    pid_t pid = -1;
    if (const int error = ::posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ);
        error != 0) {
        RunLog(QStringLiteral("%1 cannot be started: %2")
                   .arg(argv.front(), QString::fromLocal8Bit(::strerror(error))));
        return std::nullopt;
    }
    return WaitForChild(pid);
}

QString DescribeWaitStatus(const std::optional<int>& status) {
    if (!status)
        return QStringLiteral("could not be started or waited for");
    if (WIFEXITED(*status))
        return QStringLiteral("exited with code %1").arg(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return QStringLiteral("ended by signal %1 (%2)")
            .arg(QString::number(WTERMSIG(*status)), QString::fromLocal8Bit(::strsignal(WTERMSIG(*status))));
    return QStringLiteral("ended with wait status %1").arg(*status);
}

bool SpawnDetached(const QString& program) {
    const QByteArray path = ToNativePath(program);
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.constData(), X_OK) != 0)
        return false;

    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        ::posix_spawnattr_destroy(&attr);
        return false;
    }
    bool ok = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
    pid_t pid = -1;
    char* const cargv[] = {const_cast<char*>(path.constData()), nullptr};
    if (ok)
        ok = ::posix_spawn(&pid, path.constData(), &actions, &attr, cargv, environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (!ok)
        return false;

    // Reaping: a detached thread waits for this one pid only (never waitpid(-1), which could take
    // other children's statuses); if our process ends first, init adopts and reaps the child.
    try {
        std::thread([pid] { WaitForChild(pid); }).detach();
    } catch (...) {
        // No thread to be had: the child stays a zombie until our process ends. It was started.
    }
    return true;
}

bool MakeExecutableForOwner(const QString& path) {
    const QByteArray native = ToNativePath(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    if (st.st_mode & S_IXUSR)
        return true;
    return ::chmod(native.constData(), (st.st_mode & 07777) | S_IXUSR) == 0;
}

} // namespace heyu
