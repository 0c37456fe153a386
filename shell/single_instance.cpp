#include "shell/single_instance.h"

#include "platform/temp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace heyu {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

} // namespace

QString InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/'))
        return runtime;
    QString folder = detail::PrivateTempFolderUnder(QStringLiteral("/tmp"));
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
    // Under the lock, a socket file left by an instance that is gone is ours to replace.
    QLocalServer::removeServer(m_strSocket);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    // Should the socket not come up, later starts find the lock and end without an answer.
    m_pServer->listen(m_strSocket);
}

// The server closes (its socket file goes) and the descriptor with the lock is closed. An instance
// that is killed leaves its socket file, and the kernel releases its lock.
SingleInstance::~SingleInstance() = default;

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* peer = m_pServer->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine())
                return;
            if (peer->readLine() == kActivate) {
                emit activationRequested();
                peer->write(kDone);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}

bool SingleInstance::activateRunning(int timeoutMs) {
    if (m_bPrimary || m_strSocket.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running instance takes its lock a moment before it listens: try again until it does.
    for (;;) {
        socket.connectToServer(m_strSocket);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    return socket.readLine() == kDone;
}

} // namespace heyu
