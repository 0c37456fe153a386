#include "engine/concurrent_probe.h"

#include "engine/mirror.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace heyu {

std::vector<std::int64_t> MeasureConnectLatencies(const std::vector<QString>& urls, int maxInFlight) {
    std::vector<std::int64_t> latencies(urls.size(), -1);
    if (urls.empty())
        return latencies;

    // Workers take the next index in list order, so probes start in that order; each writes only
    // its own slots, read after every worker has been joined.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < urls.size(); i = next.fetch_add(1))
            latencies[i] = MeasureConnectLatency(Wz(urls[i]));
    };

    const std::size_t workers = std::min<std::size_t>(urls.size(), std::max(1, maxInFlight));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    try {
        // The calling thread is the last worker.
        while (threads.size() + 1 < workers)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than wished: those started, and this one, still probe every URL.
    }
    work();
    for (std::thread& t : threads)
        t.join();
    return latencies;
}

BackgroundProbe::BackgroundProbe(const QString& url) : m_url(url) {
    try {
        m_thread = std::thread([this] { m_latency = MeasureConnectLatency(Wz(m_url)); });
    } catch (const std::system_error&) {
        m_latency = MeasureConnectLatency(Wz(m_url));
    }
}

BackgroundProbe::~BackgroundProbe() {
    if (m_thread.joinable())
        m_thread.join();
}

std::int64_t BackgroundProbe::result() {
    if (m_thread.joinable())
        m_thread.join();
    return m_latency;
}

} // namespace heyu
