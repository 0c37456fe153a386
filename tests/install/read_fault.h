// A real read error part-way through one file, without a special file system: a fanotify
// permission listener lets the first reads of the file through and refuses every later one. With
// pre-content events (Linux 6.14 and later) the refused read fails with EIO, on older kernels with
// EPERM. Needs CAP_SYS_ADMIN.
#pragma once

#include "platform/unique_fd.h"

#include <QString>

#include <atomic>
#include <thread>

namespace heyu::test {

class FailingReads {
public:
    // Which accesses count. Pre-content events also stop writes, so a file that is still to be
    // written (a download) wants plain permission events, which see reads only.
    enum class Watch { Best, ReadsOnly };

    // Marks `path`: its first `allowedReads` read calls succeed, every later one fails.
    FailingReads(const QString& path, int allowedReads, Watch watch = Watch::Best);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // Empty when the fault is in place, else why it could not be set up.
    const QString& unavailable() const { return m_unavailable; }
    // The error a refused read gives.
    int refusedErrno() const { return m_errno; }
    int allowed() const { return m_allowed.load(); }
    int refused() const { return m_refused.load(); }

private:
    void answer();

    const int m_allowedReads;
    QString m_unavailable;
    int m_errno = 0;
    unsigned m_deny = 0;
    UniqueFd m_fanotify;
    UniqueFd m_stop;
    std::atomic<int> m_allowed{0};
    std::atomic<int> m_refused{0};
    std::thread m_thread;
};

} // namespace heyu::test
