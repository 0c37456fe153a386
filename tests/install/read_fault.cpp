/*
 * Marks one file in a fanotify group and answers each permission event from a background thread. A
 * reader's call stays suspended in the kernel until that thread has written its answer, which
 * turns from allow to deny once the permitted number of reads is used up. The destructor wakes the
 * thread through an eventfd and joins it before the descriptors are closed.
 */
#include "read_fault.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>

// Newer than the C library's headers.
#ifndef FAN_PRE_ACCESS
#define FAN_PRE_ACCESS 0x00100000
#endif
#ifndef FAN_DENY_ERRNO
// The error number travels in the top byte of the answer: EIO, which is 5, gives 0x05000000
// combined with FAN_DENY.
#define FAN_DENY_ERRNO(err) (FAN_DENY | ((static_cast<unsigned>(err) & 0xff) << 24))
#endif

namespace heyu::test {

FailingReads::FailingReads(const QString& path, int allowedReads, Watch watch)
    : m_allowedReads(allowedReads) {
    const QByteArray native = ToNativePath(path);
    // Pre-content events let the answer name the error; plain permission events can only refuse.
    struct Kind {
        unsigned groupClass;
        std::uint64_t mask;
        unsigned deny;
        int error;
    };
    const Kind kinds[] = {{FAN_CLASS_PRE_CONTENT, FAN_PRE_ACCESS, FAN_DENY_ERRNO(EIO), EIO},
                          {FAN_CLASS_CONTENT, FAN_ACCESS_PERM, FAN_DENY, EPERM}};
    for (const Kind& kind : kinds) {
        if (watch == Watch::ReadsOnly && kind.groupClass == FAN_CLASS_PRE_CONTENT)
            continue;
        UniqueFd group(::fanotify_init(kind.groupClass | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC));
        if (!group) {
            m_unavailable =
                QStringLiteral("fanotify_init: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        if (::fanotify_mark(group.get(), FAN_MARK_ADD, kind.mask, AT_FDCWD, native.constData()) != 0) {
            m_unavailable =
                QStringLiteral("fanotify_mark: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        m_fanotify = std::move(group);
        m_deny = kind.deny;
        m_errno = kind.error;
        break;
    }
    if (!m_fanotify)
        return;
    m_stop = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!m_stop) {
        m_fanotify.reset();
        m_unavailable = QStringLiteral("eventfd failed");
        return;
    }
    // The first kind may have failed and left its reason here although the second one worked; an
    // empty text is what tells callers the fault is in place.
    m_unavailable.clear();
    m_thread = std::thread([this] { answer(); });
}

FailingReads::~FailingReads() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_stop.get(), &one, sizeof one);
        m_thread.join();
    }
    // Closing the group lets any read still waiting for an answer through.
}

void FailingReads::answer() {
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
        pollfd fds[] = {{m_fanotify.get(), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const ssize_t n = ::read(m_fanotify.get(), buffer, sizeof buffer);
        // The group is non-blocking, so a read that finds nothing returns at once and the loop
        // goes back to poll.
        if (n <= 0)
            continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        ssize_t left = n;
        for (; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->vers != FANOTIFY_METADATA_VERSION)
                return;
            fanotify_response response{};
            response.fd = event->fd;
            // With two allowed reads the counter passes at 0 and 1, and the third read is refused.
            // Only this thread changes the counters, so the check and the increment need not be
            // one atomic step.
            if (m_allowed.load() < m_allowedReads) {
                ++m_allowed;
                response.response = FAN_ALLOW;
            } else {
                ++m_refused;
                response.response = m_deny;
            }
            (void)!::write(m_fanotify.get(), &response, sizeof response);
            // Each event brings its own open descriptor, which would leak if it were not closed
            // here.
            if (event->fd >= 0)
                ::close(event->fd);
        }
    }
}

} // namespace heyu::test
