// Peers for connect probes on loopback: a port that answers, one that refuses, one that never
// answers.
#pragma once

#include "platform/unique_fd.h"

#include <QString>

#include <chrono>
#include <thread>

#include <sys/types.h>
#include <vector>

namespace heyu::test {

// A listener with room in its queue: the kernel completes every connect, nobody accepts.
// Binds `address`:`port` (0 = a free port); ok() tells whether that worked.
class LoopbackListener {
public:
    explicit LoopbackListener(const char* address = "127.0.0.1", int port = 0);
    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url(const QString& scheme = QStringLiteral("http"), const QString& path = QString()) const;

private:
    UniqueFd m_fd;
    QString m_address;
    int m_port = 0;
};

// A loopback TCP port that never answers: a listener whose accept queue is full, so the kernel
// drops every further SYN and a connect to it runs into its time-out. open() (now or after a
// delay) makes room, so a connect still retrying its SYN then succeeds: a slow peer.
class BlackholeListener {
public:
    // Listens on 127.0.0.1 at a free port; ok() tells whether the queue could be filled.
    BlackholeListener();
    ~BlackholeListener();
    BlackholeListener(const BlackholeListener&) = delete;
    BlackholeListener& operator=(const BlackholeListener&) = delete;

    bool ok() const { return m_port > 0 && m_full; }
    int port() const { return m_port; }
    // "<scheme>://127.0.0.1:<port>/<path>"
    QString url(const QString& scheme = QStringLiteral("http"), const QString& path = QString()) const;

    // Makes room in the accept queue: connects from then on succeed (a retried SYN included).
    void open();
    // Calls open() after `delay` on a thread of its own (joined by the destructor).
    void openAfter(std::chrono::milliseconds delay);

private:
    UniqueFd m_listener;
    std::vector<UniqueFd> m_fillers; // connections that fill the queue and are never accepted
    std::thread m_opener;
    int m_port = 0;
    bool m_full = false;
};

// A loopback port nobody listens on right now. A server started a moment later binds it; on a test
// machine nothing else takes it in between. 0 when none could be had.
int FreeLoopbackPort();
// True when a connect to 127.0.0.1:`port` succeeds now.
bool LoopbackAccepts(int port);
// Waits up to `waitMs` for the server started as `pid` to accept at 127.0.0.1:`port`. False when
// it does not; `pid` turns -1 when the server has ended (and been reaped) meanwhile.
bool WaitUntilServerAccepts(pid_t& pid, int port, int waitMs);

// True when a non-blocking connect to 127.0.0.1:`port` is still not made after `waitMs`.
bool ConnectTimesOut(int port, int waitMs);

// A loopback port that is bound but not listening while this object lives: connects to it are
// refused at once, and nothing else can take the port meanwhile.
class RefusingPort {
public:
    RefusingPort();
    int port() const { return m_port; }
    QString url(const QString& scheme = QStringLiteral("http"), const QString& path = QString()) const;

private:
    UniqueFd m_fd;
    int m_port = 0;
};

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

} // namespace heyu::test
