// An HTTP mirror on loopback that breaks off inside the body: it announces the whole length,
// sends the first bytes, then resets the connection (an abortive close, RST rather than FIN).
#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace heyu::test {

class ResettingMirror {
public:
    // Serves `body` at every path, cut after `sent` bytes.
    ResettingMirror(QByteArray body, qsizetype sent);
    ~ResettingMirror();
    ResettingMirror(const ResettingMirror&) = delete;
    ResettingMirror& operator=(const ResettingMirror&) = delete;

    bool ok() const { return m_port > 0; }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

private:
    void serve();
    void answer(int fd) const;

    QByteArray m_body;
    qsizetype m_sent;
    UniqueFd m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace heyu::test
