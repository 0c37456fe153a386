/*
 * Runs child programs for tests and learns a Python server's port from what its script prints. The
 * ServerProcess constructor hands the write end of a pipe to StartChild and reads the other end
 * until the port line arrives. m_port is set only then, so it is still 0 after a failed start and
 * ok() is false. stop() kills and reaps the child; the destructor calls it again, which does
 * nothing the second time.
 */
#include "server_process.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace heyu::test {

pid_t StartChild(const QStringList& argv, int stdoutFd, int stderrFd) {
    // argBytes owns the text that cargv points into, so it must outlive the fork. Building both
    // here leaves the child nothing to allocate before execv.
    std::vector<QByteArray> argBytes;
    for (const QString& a : argv)
        argBytes.push_back(a.toUtf8());
    std::vector<char*> cargv;
    for (QByteArray& a : argBytes)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test that dies without running its destructors (an abort, a kill at its time limit)
        // takes its servers with it. The signal follows the forking thread: servers are started
        // from the test's main thread.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never come; a changed
        // parent pid reveals that case.
        if (::getppid() != parent)
            ::_exit(127);
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, STDOUT_FILENO); // dup2 clears close-on-exec on the copy
        if (stderrFd >= 0)
            ::dup2(stderrFd, STDERR_FILENO);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    return pid;
}

ServerProcess::ServerProcess(const QString& script, const QStringList& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    m_stdout = out[0];

    QStringList argv{QStringLiteral("/usr/bin/python3"), ServersDir() + "/" + script};
    argv += args;
    // The parent closes its own copy of the write end next. Otherwise read would not return 0 when
    // the server ends early, and the loop would wait out the deadline.
    m_pid = StartChild(argv, out[1]);
    ::close(out[1]);
    if (m_pid < 0) {
        ADD_FAILURE() << "cannot start " << script.toStdString() << ": " << std::strerror(errno);
        return;
    }

    QByteArray buffer;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        pollfd p{m_stdout, POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the server ended before it listened
        buffer.append(chunk, n);
        // A read may end in mid-line, so the unfinished rest stays in the buffer: "PORT 21"
        // followed by "21\n" gives port 2121. Other complete lines are dropped.
        for (qsizetype nl; (nl = buffer.indexOf('\n')) >= 0; buffer.remove(0, nl + 1)) {
            const QByteArray line = buffer.left(nl).trimmed();
            if (line.startsWith("PORT ")) {
                m_port = line.mid(5).toInt();
                return;
            }
        }
    }
    ADD_FAILURE() << "server " << script.toStdString() << " did not report its port";
}

ServerProcess::~ServerProcess() {
    stop();
    if (m_stdout >= 0)
        ::close(m_stdout);
}

void ServerProcess::stop() {
    // kill(-1) would signal every process the test is allowed to signal, so a server never started
    // or already reaped must stop here.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

QString ServerProcess::base(const QString& scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

std::unique_ptr<ServerProcess> StartFtpServer(const QString& root, const QStringList& extra) {
    return std::make_unique<ServerProcess>(QStringLiteral("ftp_server.py"),
                                           QStringList{QStringLiteral("--root"), root} + extra);
}

std::unique_ptr<ServerProcess> StartHttpServer(const QString& root, const QString& logFile,
                                               const QStringList& extra) {
    return std::make_unique<ServerProcess>(
        QStringLiteral("http_server.py"),
        QStringList{QStringLiteral("--root"), root, QStringLiteral("--log"), logFile} + extra);
}

} // namespace heyu::test
