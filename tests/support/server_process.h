// A real server for a test: a script from tests/servers run by Debian's python3 on a free loopback
// port. The script prints "PORT <n>" once it listens; the server is killed with this object.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace heyu::test {

// Starts the program argv[0] with `argv` as a child that is killed with this process, its
// standard output going to `stdoutFd` and its standard error to `stderrFd` when those are given. fork + exec
// rather than posix_spawn or QProcess: both of those start the child on the parent's memory (clone with
// CLONE_VM), which ThreadSanitizer cannot follow, and its view of the parent's locks is corrupted from then
// on. A plain fork it handles. Returns the child's pid, or -1 with errno set.
pid_t StartChild(const QStringList& argv, int stdoutFd = -1, int stderrFd = -1);

class ServerProcess {
public:
    // Starts tests/servers/<script> with `args` (the script picks a free port itself unless told
    // otherwise). Fails the current test when the server does not come up within 15 seconds.
    ServerProcess(const QString& script, const QStringList& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "ftp://127.0.0.1:<port>"
    QString base(const QString& scheme) const;

    // Stops the server now (for "server went away" cases).
    void stop();

private:
    pid_t m_pid = -1;  // the server; killed and reaped by stop()
    int m_stdout = -1; // read end of the server's standard output
    int m_port = 0;
};

// The FTP server (pyftpdlib): anonymous, read-only, serving `root`.
std::unique_ptr<ServerProcess> StartFtpServer(const QString& root, const QStringList& extra = {});

// The HTTP test server serving files from `root` and recording every request, one JSON object a
// line, into `logFile` (see tests/servers/http_server.py for its behaviours).
std::unique_ptr<ServerProcess> StartHttpServer(const QString& root, const QString& logFile,
                                               const QStringList& extra = {});

} // namespace heyu::test
