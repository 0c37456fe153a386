// The parts of one connect probe that probes running side by side need: the time-out handed in,
// the two clock readings reported as they happen, and a way to call the probe off.
#pragma once

#include <QString>

#include <cstdint>

namespace heyu {

// The timed span of one probe. Both readings are ticks of MonotonicTicks().
class ConnectTiming {
public:
    // Called just before the connect; returns t0.
    virtual std::int64_t started() = 0;
    // Called once the connection is made; returns t1.
    virtual std::int64_t connected() = 0;

protected:
    ~ConnectTiming() = default;
};

// MeasureConnectLatency of `url` with a connect time-out of `timeoutMs`, timed through `timing`.
// When `callOffFd` is not -1, the probe also ends, with -1 and its socket closed, as soon as that
// descriptor turns readable.
std::int64_t MeasureConnect(const QString& url, int timeoutMs, int callOffFd, ConnectTiming& timing);

// Ticks of one TCP connect to the URL's host and port (scheme default when none: 80 for HTTP,
// 443 for HTTPS, 21 for FTP), or -1 when it cannot be split, resolved or connected to within the
// connect time-out of Settings().
std::int64_t MeasureConnectLatency(const QString& url);

// The run log's line for one probe's outcome (-1: unreachable).
void LogProbe(const QString& url, std::int64_t latency);

} // namespace heyu
