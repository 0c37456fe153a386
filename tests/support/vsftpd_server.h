// vsftpd on loopback for a test: the production update server's configuration (deploy/vsftpd.conf)
// with a free control port, a passive range of free ports, the anonymous root and every file the
// server writes in the test's own folder. Stopped with this object, killed with the test process
// if that dies first.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace heyu::test {

class VsftpdServer {
public:
    // Why vsftpd cannot be started here (it runs as root only, to chroot its sessions), or empty.
    static QString Unavailable();

    // Serves `root` read-only to the anonymous user on 127.0.0.1 at `port` (0 = a free one);
    // configuration, log and the empty folder for the server's own chroot go into `work`. Each of
    // `overrides` ("name=value") replaces that setting. `root` is given mode 0755 (vsftpd refuses
    // a root the anonymous user could write) and everything below it is made readable by all
    // (vsftpd serves nothing else to the anonymous user), whatever the umask was. Fails the
    // current test when vsftpd does not come up within 15 seconds.
    VsftpdServer(const QString& work, const QString& root, int port = 0, const QStringList& overrides = {});
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "ftp://127.0.0.1:<port>"
    QString base() const;
    // The server's log: each command a client sent ("FTP command: ...") and each transfer
    // ("OK DOWNLOAD: ..., <n> bytes, ..."), written before the transfer's final reply is sent.
    QString logText() const;

private:
    QString m_work;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace heyu::test
