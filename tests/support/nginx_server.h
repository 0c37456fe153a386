// nginx on a loopback port for a test: the production server a publisher puts in front of mirror
// folders. Everything it keeps (configuration, logs, pid) stays in the test's work folder; the
// server is stopped with this object, and killed with the test process if that dies first.
#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace heyu::test {

// The certificate and key (PEM files) that make the site HTTPS-only.
struct NginxTls {
    QString certificate;
    QString key;
};

class NginxServer {
public:
    // Serves `work`/www on 127.0.0.1 at a free port, over TLS when `tls` is given; `extra` goes
    // into the server block, `httpExtra` into the http block (a log_format). Fails the current
    // test when nginx does not come up within 15 seconds.
    explicit NginxServer(const QString& work, const QString& extra = QString(),
                         const std::optional<NginxTls>& tls = std::nullopt,
                         const QString& httpExtra = QString());
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", or "https://..." for a TLS site
    QString base() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_tls = false;
};

} // namespace heyu::test
