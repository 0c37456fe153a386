/*
 * Answers HTTP requests on a loopback port with one fixed body and breaks each answer off with a
 * reset. The socket listens before the thread starts, so clients can connect as soon as ok()
 * holds. That thread takes one connection at a time: serve() accepts and owns the socket, answer()
 * reads the request and replies, and the close back in serve() sends the reset.
 */
#include "resetting_mirror.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace heyu::test {

namespace {

bool SendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL makes a vanished
        // peer an error here instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

ResettingMirror::ResettingMirror(QByteArray body, qsizetype sent)
    : m_body(std::move(body)), m_sent(sent), m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Port 0 stays in place, so the kernel picks a free one and getsockname() reads it back. On
    // failure m_port stays 0 and no thread starts.
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof self;
    if (!m_listener || ::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::listen(m_listener.get(), 16) != 0 ||
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&self), &length) != 0)
        return;
    m_port = ntohs(self.sin_port);
    m_thread = std::thread([this] { serve(); });
}

ResettingMirror::~ResettingMirror() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString ResettingMirror::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void ResettingMirror::serve() {
    while (!m_stop) {
        pollfd p{m_listener.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client)
            answer(client.get());
    }
}

void ResettingMirror::answer(int fd) const {
    // The request up to its blank line; a connect probe sends nothing and closes.
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
    }
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            QByteArray::number(m_body.size()) + "\r\n\r\n";
    if (!SendAll(fd, head.constData(), head.size()) || !SendAll(fd, m_body.constData(), m_sent))
        return;
    // Linger on with a time of 0 makes the coming close() drop unsent bytes and send RST, so a
    // client may receive fewer than m_sent bytes.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

} // namespace heyu::test
