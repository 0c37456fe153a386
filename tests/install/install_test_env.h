// Shared pieces of the installation-run tests: the statistics server's request log, a listener
// that counts connection attempts, and the sample packages.
#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace heyu::test {

// One request as the HTTP test server received it.
struct LoggedRequest {
    QString path;
    QString query;
    QString target; // the raw request target
    QString userAgent;
};

// Every request of an http_server.py --log file, in order.
std::vector<LoggedRequest> ReadRequestLog(const QString& logFile);

// The path of the report requests.
inline const QString kReportPath = QStringLiteral("/webClient/client/onlineDownLoadAction.do");

// A loopback listener that nobody serves; connections() tells how many connects were made to it.
class ConnectCounter {
public:
    ConnectCounter();
    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "<scheme>://127.0.0.1:<port><path>"
    QString url(const QString& scheme, const QString& path) const;
    // Takes every connection waiting in the queue; returns how many were taken so far.
    int connections();

private:
    UniqueFd m_fd;
    int m_port = 0;
    int m_taken = 0;
};

// The sample setup packages (built with the tests).
QString SampleSetupPath();
QString SampleSetupFailPath();

// The MD5 text of `bytes`.
QString Md5Of(const QByteArray& bytes);

} // namespace heyu::test
