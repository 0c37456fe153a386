// Connect probes run side by side: each times its own connect, so a dead mirror costs one
// time-out in parallel with the others instead of one time-out after another.
#pragma once

#include <QString>

#include <cstdint>
#include <thread>
#include <vector>

namespace heyu {

// At most this many probes are in flight at once, however long the manifest.
inline constexpr int kMaxProbesInFlight = 64;

// MeasureConnectLatency of every URL, started in list order with at most `maxInFlight` running at
// once; result i belongs to URL i. Returns when all have finished.
std::vector<std::int64_t> MeasureConnectLatencies(const std::vector<QString>& urls,
                                                  int maxInFlight = kMaxProbesInFlight);

// One probe started at construction on a thread of its own (or run at once when no thread can be
// had); result() waits for it. The destructor waits too, so the probe never outlives its owner.
class BackgroundProbe {
public:
    explicit BackgroundProbe(const QString& url);
    ~BackgroundProbe();
    BackgroundProbe(const BackgroundProbe&) = delete;
    BackgroundProbe& operator=(const BackgroundProbe&) = delete;

    std::int64_t result();

private:
    QString m_url;
    std::int64_t m_latency = -1;
    std::thread m_thread;
};

} // namespace heyu
