#include "install_test_env.h"

#include "engine/md5.h"
#include "test_env.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace heyu::test {

std::vector<LoggedRequest> ReadRequestLog(const QString& logFile) {
    std::vector<LoggedRequest> out;
    for (const QByteArray& line : ReadFile(logFile).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.push_back({o.value("path").toString(), o.value("query").toString(), o.value("target").toString(),
                       o.value("user_agent").toString()});
    }
    return out;
}

ConnectCounter::ConnectCounter() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof self;
    if (!m_fd || ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::listen(m_fd.get(), SOMAXCONN) != 0 ||
        ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&self), &length) != 0)
        return;
    m_port = ntohs(self.sin_port);
}

QString ConnectCounter::url(const QString& scheme, const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
}

int ConnectCounter::connections() {
    for (;;) {
        const int fd = ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return m_taken;
        ::close(fd);
        ++m_taken;
    }
}

QString SampleSetupPath() {
    return QStringLiteral(HEYU_SAMPLE_SETUP);
}
QString SampleSetupFailPath() {
    return QStringLiteral(HEYU_SAMPLE_SETUP_FAIL);
}

QString Md5Of(const QByteArray& bytes) {
    return QString::fromStdString(MD5Hex(bytes.constData(), static_cast<std::int32_t>(bytes.size())));
}

} // namespace heyu::test
