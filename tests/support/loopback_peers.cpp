/*
 * Failures are not thrown: a step that fails leaves m_port or the returned port at 0. What a
 * client meets depends on how far the socket was taken: bound only, it is refused; listening with
 * queue room, the kernel completes its connect; listening with a full queue, it hangs.
 * StartConnect and Connected split a connect into a start and a timed wait, which both the filling
 * of the blackhole's queue and ConnectTimesOut build on.
 */
#include "loopback_peers.h"

#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace heyu::test {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Needed after a bind to port 0, where the kernel has picked the number. A failure gives 0, the
// same value as a port that was never set.
int LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// Returns while the handshake may still be under way, because the socket is non-blocking. The
// result of connect is not looked at here; Connected finds out later how it went.
UniqueFd StartConnect(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return fd;
    const sockaddr_in peer = Loopback(port);
    ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    return fd;
}

// Whether the connect on `fd` has been made within `waitMs`.
bool Connected(int fd, int waitMs) {
    pollfd p{fd, POLLOUT, 0};
    // A time-out gives 0 and a failed poll gives -1; both count as not connected.
    if (::poll(&p, 1, waitMs) != 1)
        return false;
    // A refused connect wakes poll as well, so writability alone proves nothing. SO_ERROR is 0
    // only when the handshake succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

LoopbackListener::LoopbackListener(const char* address, int port)
    : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_address(QString::fromLatin1(address)) {
    sockaddr_in self = Loopback(port);
    const int yes = 1;
    // inet_pton replaces the loopback address set above with the caller's, and fails on text that
    // is not a dotted IPv4 address. SO_REUSEADDR has to be set before bind, so that a fixed port
    // can be taken again while old connections on it are in TIME_WAIT.
    if (!m_fd || ::inet_pton(AF_INET, address, &self.sin_addr) != 1 ||
        ::setsockopt(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::listen(m_fd.get(), SOMAXCONN) != 0)
        return;
    m_port = LocalPort(m_fd.get());
}

QString LoopbackListener::url(const QString& scheme, const QString& path) const {
    return QStringLiteral("%1://%2:%3/%4").arg(scheme, m_address).arg(m_port).arg(path);
}

BlackholeListener::BlackholeListener() {
    m_listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_listener)
        return;
    const sockaddr_in self = Loopback(0);
    if (::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::listen(m_listener.get(), 0) != 0)
        return;
    m_port = LocalPort(m_listener.get());
    // With a backlog of 0 the queue holds one connection; add fillers until one is left hanging,
    // which shows that the kernel now drops SYNs.
    for (int i = 0; i < 8 && !m_full; ++i) {
        UniqueFd filler = StartConnect(m_port);
        if (!filler)
            return;
        // A filler that finds room connects over loopback well within 100 ms. With room for one,
        // filler 0 connects, filler 1 is still pending after the wait, m_full turns true and the
        // loop ends with two fillers held.
        m_full = !Connected(filler.get(), 100);
        m_fillers.push_back(std::move(filler));
    }
}

// The opener thread uses this object's members, so it has to end before they are destroyed. This
// can block for what is left of the delay.
BlackholeListener::~BlackholeListener() {
    if (m_opener.joinable())
        m_opener.join();
}

QString BlackholeListener::url(const QString& scheme, const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(m_port).arg(path);
}

void BlackholeListener::open() {
    // Closing the fillers that still retry their SYN keeps them from taking the room first; a
    // larger backlog (listen may be called again) lets every later SYN in.
    m_fillers.clear();
    ::listen(m_listener.get(), 64);
}

void BlackholeListener::openAfter(std::chrono::milliseconds delay) {
    // Assigning to a thread that is still joinable would terminate the program, so a second call
    // first waits until the earlier opening has happened.
    if (m_opener.joinable())
        m_opener.join();
    m_opener = std::thread([this, delay] {
        std::this_thread::sleep_for(delay);
        open();
    });
}

// The socket closes on return, which gives the port up for the server to bind.
int FreeLoopbackPort() {
    const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// The connect is a blocking one. The server sees a real connection that is closed again without
// any data.
bool LoopbackAccepts(int port) {
    const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool WaitUntilServerAccepts(pid_t& pid, int port, int waitMs) {
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (LoopbackAccepts(port))
            return true;
        int status = 0;
        // Looking for the child's end in each round reports a server that fails at startup without
        // sitting out waitMs. Once reaped, its pid may be given to another process, so it is
        // cleared to keep the owner from signalling or waiting for it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        QThread::msleep(20);
    }
    return false;
}

bool ConnectTimesOut(int port, int waitMs) {
    UniqueFd fd = StartConnect(port);
    return fd && !Connected(fd.get(), waitMs);
}

// There is deliberately no listen after the bind: the port is taken, yet the kernel answers a SYN
// to it with a reset.
RefusingPort::RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in self = Loopback(0);
    if (m_fd && ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0)
        m_port = LocalPort(m_fd.get());
}

QString RefusingPort::url(const QString& scheme, const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(m_port).arg(path);
}

// SOCK_NONBLOCK is what lets connections() stop at an empty queue instead of waiting in accept4
// for the next client.
ConnectCounter::ConnectCounter() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const sockaddr_in self = Loopback(0);
    if (m_fd && ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0 &&
        ::listen(m_fd.get(), SOMAXCONN) == 0)
        m_port = LocalPort(m_fd.get());
}

QString ConnectCounter::url(const QString& scheme, const QString& path) const {
    // Unlike in the other peers, no slash is added: the path brings its own, as in "/probe".
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
}

// m_taken carries over between calls: after two connects a call returns 2, and after one more the
// next call returns 3.
int ConnectCounter::connections() {
    for (;;) {
        const int fd = ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return m_taken;
        ::close(fd);
        ++m_taken;
    }
}

} // namespace heyu::test
