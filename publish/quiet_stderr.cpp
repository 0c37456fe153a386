/*
 * Points standard error at /dev/null until destruction; m_saved stays -1 when the redirection
 * failed and nothing needs restoring.
 */
#include "publish/quiet_stderr.h"

#include "platform/unique_fd.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace heyu::publish {

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null)
        return;
    m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_saved >= 0 && ::dup2(null.get(), STDERR_FILENO) < 0) {
        ::close(m_saved);
        m_saved = -1;
    }
}

QuietStderr::~QuietStderr() {
    if (m_saved < 0)
        return;
    // Text still buffered must go to /dev/null, before the real descriptor returns.
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

} // namespace heyu::publish
