// One installer per user. Two installers would download into the same package file and one of
// them would fail its digest, so a second start only brings the running window to the front.
//
// The first start takes an flock'ed lock file in the user's runtime folder and listens on a Unix
// stream socket beside it; a later start finds the lock taken, asks through the socket and ends.
// The lock goes with the process however it ends, so neither a stale socket file nor a crash can
// keep the next start from running. The socket is plain POSIX under a QSocketNotifier: Qt's own
// local socket would bring a network library and its dependencies into every start.
#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

namespace heyu {

// The user's runtime folder, without a trailing '/': $XDG_RUNTIME_DIR when it is an absolute path
// to a folder of ours that nobody else may enter, otherwise the private /tmp/heyu-<uid>. Empty
// when neither can be had.
QString InstanceFolder();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Tries to become the one instance of the user (the lock and socket in `folder`). Where no lock
    // can be made at all this start runs as the one instance: a missing guard must not keep anyone
    // from installing.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    // Whether this process is the one instance; it then answers later starts.
    bool isPrimary() const { return m_bPrimary; }

    // For a later start: asks the running instance to bring its window to the front and waits for
    // its answer. Returns false when no answer came within `timeoutMs`.
    bool activateRunning(int timeoutMs = 5000);

signals:
    // A later start asked for the window; the answer goes out once the handlers have returned.
    void activationRequested();

private:
    struct Peer;
    void Listen();
    void OnNewConnection();
    void OnPeerReadable(int fd);

    QString m_strSocket;
    UniqueFd m_lock;
    UniqueFd m_listener;
    std::unique_ptr<QSocketNotifier> m_pListenerNotifier;
    std::map<int, std::unique_ptr<Peer>> m_peers; // keyed by the peer's descriptor
    bool m_bPrimary = false;
};

} // namespace heyu
