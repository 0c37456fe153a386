/*
 * Writes a private configuration into the work folder, starts nginx as a child process and waits
 * until it accepts connections. m_port is set only as the last step, so ok() stays false after any
 * failure, and each failure is also recorded in the running test. m_pid is stored before the wait,
 * which lets the destructor stop a server that started but did not accept in time.
 */
#include "nginx_server.h"

#include "loopback_peers.h"
#include "server_process.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace heyu::test {

NginxServer::NginxServer(const QString& work, const QString& extra, const std::optional<NginxTls>& tls,
                         const QString& httpExtra)
    : m_tls(tls.has_value()) {
    const int port = FreeLoopbackPort();
    if (port <= 0 || !QDir().mkpath(work + "/www") || !QDir().mkpath(work + "/logs")) {
        ADD_FAILURE() << "cannot prepare nginx in " << work.toStdString();
        return;
    }
    // As root, nginx would hand its workers to "nobody", who cannot read the test's private folder.
    QString userLine;
    // For other users the line stays empty, since nginx can only change its workers' user when
    // started as root.
    if (::getuid() == 0) {
        const passwd* user = ::getpwuid(::getuid());
        const group* grp = ::getgrgid(::getgid());
        if (user && grp)
            userLine = QStringLiteral("user %1 %2;")
                           .arg(QString::fromLocal8Bit(user->pw_name), QString::fromLocal8Bit(grp->gr_name));
    }
    const QString conf = QStringLiteral(R"(%1
worker_processes 1;
daemon off;
pid %2/nginx.pid;
error_log %2/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log %2/logs/access.log;
  client_body_temp_path %2/tmp-body;
  proxy_temp_path %2/tmp-proxy;
  fastcgi_temp_path %2/tmp-fastcgi;
  uwsgi_temp_path %2/tmp-uwsgi;
  scgi_temp_path %2/tmp-scgi;
  %7
  server {
    listen 127.0.0.1:%3%4;
    root %2/www;
    %5
    %6
  }
}
)")
                             .arg(userLine, work)
                             .arg(port)
                             .arg(tls ? QStringLiteral(" ssl") : QString(),
                                  tls ? QStringLiteral("ssl_certificate %1; ssl_certificate_key %2;")
                                            .arg(tls->certificate, tls->key)
                                      : QString(),
                                  extra, httpExtra);
    if (!WriteFile(work + "/nginx.conf", conf.toUtf8())) {
        ADD_FAILURE() << "cannot write nginx.conf";
        return;
    }

    // The -e option sends errors from before the configuration is read to the same log, which the
    // failure message below quotes.
    m_pid =
        StartChild({QStringLiteral("/usr/sbin/nginx"), QStringLiteral("-p"), work + "/", QStringLiteral("-c"),
                    work + "/nginx.conf", QStringLiteral("-e"), work + "/logs/error.log"});
    if (m_pid < 0) {
        ADD_FAILURE() << "cannot start nginx";
        return;
    }
    // m_pid is passed by reference and turns -1 if nginx ended during the wait; the destructor
    // then has nothing to stop.
    if (WaitUntilServerAccepts(m_pid, port, 15000)) {
        m_port = port;
        return;
    }
    ADD_FAILURE() << "nginx did not come up: " << ReadFile(work + "/logs/error.log").toStdString();
}

NginxServer::~NginxServer() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until nginx is reaped and no zombie is
    // left.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

QString NginxServer::base() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

} // namespace heyu::test
