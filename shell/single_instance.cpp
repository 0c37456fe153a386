#include "shell/single_instance.h"

#include "platform/temp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace heyu {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
// Longer than any request: a peer that sends more without a line end is dropped.
constexpr qsizetype kMaxRequest = 64;

// The socket's address, or false when the path does not fit into one.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

// Only a process of the same user may ask or answer.
bool PeerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

// Waits until `fd` is ready for `events` or the deadline has passed.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

// One connected later start: its descriptor, what it has sent so far, and the notifier that
// watches it (a child of the instance, deleted through the event loop, as it may be the one whose
// signal is running).
struct SingleInstance::Peer {
    UniqueFd fd;
    QByteArray request;
    QSocketNotifier* notifier = nullptr;

    ~Peer() {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
};

QString InstanceFolder() {
    // Anyone who may write the folder could take the lock first, or bind the socket's name.
    QString folder = PrivateFolderFromEnv("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = detail::PrivateTempFolderUnder(QStringLiteral("/tmp"));
    if (folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

SingleInstance::SingleInstance(const QString& folder) {
    if (folder.isEmpty()) {
        m_bPrimary = true;
        return;
    }
    m_strSocket = folder + QStringLiteral("/heyu-setup.socket");
    const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/heyu-setup.lock"));
    m_lock.reset(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_lock) {
        m_bPrimary = true;
        return;
    }
    int locked;
    do
        locked = ::flock(m_lock.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // EWOULDBLOCK: another start of this user holds it. Anything else: no guard to be had.
        m_bPrimary = errno != EWOULDBLOCK;
        m_lock.reset();
        return;
    }
    m_bPrimary = true;
    // Should the socket not come up, later starts find the lock and end without an answer.
    Listen();
}

void SingleInstance::Listen() {
    sockaddr_un address;
    if (!AddressOf(m_strSocket, address))
        return;
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener)
        return;
    // Under the lock, a socket file left by an instance that is gone is ours to replace.
    ::unlink(address.sun_path);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    ::chmod(address.sun_path, 0600);
    if (::listen(listener.get(), 16) != 0) {
        ::unlink(address.sun_path);
        return;
    }
    m_listener = std::move(listener);
    m_pListenerNotifier = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_pListenerNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::OnNewConnection);
}

// The socket file goes with the listener and the descriptor with the lock is closed. An instance
// that is killed leaves its socket file, and the kernel releases its lock.
SingleInstance::~SingleInstance() {
    m_peers.clear();
    if (m_listener) {
        m_pListenerNotifier.reset();
        m_listener.reset();
        ::unlink(QFile::encodeName(m_strSocket).constData());
    }
}

void SingleInstance::OnNewConnection() {
    for (;;) {
        UniqueFd fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: no more waiting; anything else: nothing to be done here
        }
        if (!PeerIsThisUser(fd.get()))
            continue;
        const int key = fd.get();
        auto peer = std::make_unique<Peer>();
        peer->notifier = new QSocketNotifier(key, QSocketNotifier::Read, this);
        peer->fd = std::move(fd);
        connect(peer->notifier, &QSocketNotifier::activated, this, [this, key] { OnPeerReadable(key); });
        m_peers[key] = std::move(peer);
    }
}

void SingleInstance::OnPeerReadable(int fd) {
    const auto found = m_peers.find(fd);
    if (found == m_peers.end())
        return;
    Peer& peer = *found->second;
    char buffer[kMaxRequest];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0)
        peer.request.append(buffer, got);
    const qsizetype end = peer.request.indexOf('\n');
    if (got > 0 && end < 0 && peer.request.size() <= kMaxRequest)
        return; // the line is not complete yet
    const bool activate = end >= 0 && peer.request.left(end + 1) == kActivate;
    if (activate) {
        emit activationRequested();
        // The handlers may have run an event loop: look the peer up again.
        const auto still = m_peers.find(fd);
        if (still == m_peers.end())
            return;
        ::send(fd, kDone.constData(), std::size_t(kDone.size()), MSG_NOSIGNAL);
    }
    m_peers.erase(fd);
}

bool SingleInstance::activateRunning(int timeoutMs) {
    if (m_bPrimary || m_strSocket.isEmpty())
        return false;
    sockaddr_un address;
    if (!AddressOf(m_strSocket, address))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    UniqueFd socket;
    // The running instance takes its lock a moment before it listens: try again until it does.
    for (;;) {
        socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket)
            return false;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    if (!PeerIsThisUser(socket.get()))
        return false;
    qsizetype sent = 0;
    while (sent < kActivate.size()) {
        if (!WaitFor(socket.get(), POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(socket.get(), kActivate.constData() + sent,
                                 std::size_t(kActivate.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += n;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kMaxRequest) {
        if (!WaitFor(socket.get(), POLLIN, deadline))
            return false;
        char buffer[kMaxRequest];
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0)
            answer.append(buffer, n);
    }
    return answer == kDone;
}

} // namespace heyu
