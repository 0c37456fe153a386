#include "server_process.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

namespace heyu::test {

ServerProcess::ServerProcess(const QString& script, const QStringList& args) : m_process(new QProcess) {
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"), QStringList{ServersDir() + "/" + script} + args);
    if (!m_process->waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << script.toStdString();
        return;
    }
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process->canReadLine() || m_process->waitForReadyRead(200)) {
            while (m_process->canReadLine()) {
                const QByteArray line = m_process->readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    m_port = line.mid(5).toInt();
                    return;
                }
            }
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    ADD_FAILURE() << "server " << script.toStdString() << " did not report its port";
}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::stop() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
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
