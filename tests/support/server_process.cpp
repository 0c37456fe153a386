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

ServerProcess::ServerProcess(const QString& script, const QStringList& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    m_stdout = out[0];

    std::vector<QByteArray> argBytes{QByteArrayLiteral("/usr/bin/python3"),
                                     (ServersDir() + "/" + script).toUtf8()};
    for (const QString& a : args)
        argBytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // fork + exec rather than posix_spawn or QProcess: both of those start the child on the
    // parent's memory (clone with CLONE_VM), which ThreadSanitizer cannot follow, and its view of
    // the parent's locks is corrupted from then on. A plain fork it handles.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        // A test that dies without running its destructors (an abort, a kill at its time limit)
        // takes its servers with it. The signal follows the forking thread: servers are started
        // from the test's main thread.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO); // dup2 clears close-on-exec on the copy
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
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
