// Shared pieces of the installation-run tests: the statistics server's request log and the sample
// packages.
#pragma once

#include "loopback_peers.h"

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

// The sample setup packages (built with the tests).
QString SampleSetupPath();
QString SampleSetupFailPath();

// The MD5 text of `bytes`.
QString Md5Of(const QByteArray& bytes);

} // namespace heyu::test
