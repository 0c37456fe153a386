#include "platform/process.h"

#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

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

// The spawn attributes and file actions of one child, destroyed with this object. Every child
// gets standard input, output and error only: descriptors that some library left without
// close-on-exec (sockets, pipes, the package file) stay with this process.
class SpawnSetup {
public:
    // `program`, when given, becomes the child's descriptor kProgramFd (without close-on-exec, so
    // that an interpreter started for a script can still open it by its /proc name).
    explicit SpawnSetup(int program = -1) {
        m_attrReady = ::posix_spawnattr_init(&m_attr) == 0;
        m_actionsReady = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_ok = m_attrReady && m_actionsReady &&
               (program < 0 || ::posix_spawn_file_actions_adddup2(&m_actions, program, kProgramFd) == 0) &&
               ::posix_spawn_file_actions_addclosefrom_np(&m_actions,
                                                          program < 0 ? kProgramFd : kProgramFd + 1) == 0;
    }
    static constexpr int kProgramFd = STDERR_FILENO + 1;
    ~SpawnSetup() {
        if (m_actionsReady)
            ::posix_spawn_file_actions_destroy(&m_actions);
        if (m_attrReady)
            ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return m_ok; }
    posix_spawnattr_t* attr() { return &m_attr; }
    posix_spawn_file_actions_t* actions() { return &m_actions; }

private:
    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
    bool m_attrReady = false;
    bool m_actionsReady = false;
    bool m_ok = false;
};

} // namespace

std::optional<int> SpawnAndWait(const QStringList& argv) {
    return SpawnAndWaitFromFd(-1, argv);
}

std::optional<int> SpawnAndWaitFromFd(int programFd, const QStringList& argv) {
    if (argv.isEmpty() || argv.front().isEmpty())
        return std::nullopt;
    // A copy above the child's own numbers, so the duplication onto kProgramFd always makes a new
    // descriptor (one duplicated onto itself would keep its close-on-exec flag).
    UniqueFd program;
    if (programFd >= 0) {
        program.reset(::fcntl(programFd, F_DUPFD_CLOEXEC, 10));
        if (!program)
            return std::nullopt;
    }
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
    SpawnSetup setup(program.get());
    pid_t pid = -1;
    const QByteArray programPath =
        program ? QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(SpawnSetup::kProgramFd)
                : args.front();
    if (!setup.ok()) {
        RunLog(QStringLiteral("%1 cannot be started: no spawn settings").arg(argv.front()));
        return std::nullopt;
    }
    if (const int error = ::posix_spawn(&pid, programPath.constData(), setup.actions(), setup.attr(),
                                        cargv.data(), environ);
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
    if (path.isEmpty())
        return false;
    // The file itself, never a link: a regular file of ours (or root's) that nobody else may
    // change. The installation folder admits no one else's writes, so the file checked is the one
    // started.
    struct stat st {};
    {
        const UniqueFd fd(::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || ::fstat(fd.get(), &st) != 0)
            return false;
    }
    if (!S_ISREG(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & 022) != 0 ||
        ::access(path.constData(), X_OK) != 0) {
        RunLog(QStringLiteral(
                   "%1 is not started: not a regular file of ours or root's that only its owner may change")
                   .arg(program));
        return false;
    }

    SpawnSetup setup;
    if (!setup.ok() || ::posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSID) != 0 ||
        ::posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0)
        return false;
    pid_t pid = -1;
    char* const cargv[] = {const_cast<char*>(path.constData()), nullptr};
    if (::posix_spawn(&pid, path.constData(), setup.actions(), setup.attr(), cargv, environ) != 0)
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
