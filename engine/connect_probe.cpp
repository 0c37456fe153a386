// MeasureConnectLatency: one timed, non-blocking TCP connect bounded by the settings' time-out.
#include "engine/connect_probe.h"

#include "engine/masked_url.h"
#include "engine/settings.h"
#include "engine/url_host_port.h"
#include "platform/clock.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>

namespace heyu {

namespace {

// IPv4 only: a dotted address as it is, else the first IPv4 address of the name.
std::optional<in_addr> ResolveIpv4(const std::string& host) {
    if (host.empty() || host.front() == '[') // an IPv6 literal has no IPv4 address
        return std::nullopt;
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1)
        return address;
    // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    // Copied out first, because freeaddrinfo releases the list it points into.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

// Waits until the pending connect on `fd` has finished, `timeoutMs` has passed or `callOffFd`
// (when not -1) has turned readable; true when the connection was made.
bool WaitForConnect(int fd, int timeoutMs, int callOffFd) {
    // Ticks are nanoseconds, so 3000 ms gives 3,000,000,000. The deadline is fixed once, so a poll
    // restarted after a signal gets only the time still left.
    const std::int64_t deadline = MonotonicTicks() + std::int64_t{timeoutMs} * 1'000'000;
    for (;;) {
        const std::int64_t left = deadline - MonotonicTicks();
        if (left <= 0)
            return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {callOffFd, POLLIN, 0}};
        // Rounded up to whole milliseconds: 1,500,000 ticks wait 2 ms, and a last 1 tick waits 1
        // ms instead of spinning on a zero time-out.
        const int ready = ::poll(p, callOffFd < 0 ? 1 : 2, static_cast<int>((left + 999'999) / 1'000'000));
        if (ready < 0 && errno == EINTR)
            continue;
        // With no call-off descriptor p[1] is not polled and its revents stays 0. When both
        // descriptors are ready at once, the call-off wins.
        if (ready <= 0 || p[1].revents != 0)
            return false;
        // A refused connect also ends the poll, so only SO_ERROR tells success from failure.
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

class PlainTiming final : public ConnectTiming {
public:
    std::int64_t started() override { return MonotonicTicks(); }
    std::int64_t connected() override { return MonotonicTicks(); }
};

} // namespace

// The name is resolved before t0, so neither the latency nor `timeoutMs` includes the lookup.
// connected() is called only on success; after a -1 the caller must settle the probe's state
// itself, as RunProbes does.
std::int64_t MeasureConnect(const QString& url, int timeoutMs, int callOffFd, ConnectTiming& timing) {
    const std::optional<HostPort> target = SplitHostPort(url);
    if (!target)
        return -1;
    const std::optional<in_addr> address = ResolveIpv4(target->host);
    if (!address)
        return -1;
    UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!sock)
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(target->port));
    peer.sin_addr = *address;

    const std::int64_t t0 = timing.started();
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return timing.connected() - t0;
    // A connect interrupted by a signal carries on in the background, so EINTR is waited for just
    // like EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR)
        return -1;
    if (!WaitForConnect(sock.get(), timeoutMs, callOffFd))
        return -1;
    return timing.connected() - t0;
}

void LogProbe(const QString& url, std::int64_t latency) {
    RunLog(
        QStringLiteral("probe %1: %2")
            .arg(MaskedUrl(url), latency < 0 ? QStringLiteral("unreachable") : TicksAsMilliseconds(latency)));
}

// Without a call-off descriptor, the wait for the connection ends only by its outcome, a poll
// error or the time-out.
std::int64_t MeasureConnectLatency(const QString& url) {
    PlainTiming timing;
    const std::int64_t latency = MeasureConnect(url, Settings().connectTimeoutMs, -1, timing);
    LogProbe(url, latency);
    return latency;
}

} // namespace heyu
