// Connect probes run side by side, and the choice is made as soon as it is certain. A probe that
// started at tick s and has not finished at tick `now` can only end with a latency of at least
// now - s, or -1; once that is beyond the best finished latency it cannot change the outcome,
// so nobody waits for it. The entry chosen is always the one that probing one URL after another
// and ranking by latency (ties in list order, -1 last) would choose for the same latencies.
#pragma once

#include "engine/connect_probe.h"
#include "platform/service_slot.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace heyu {

// At most this many probes are in flight at once, however long the manifest.
inline constexpr int kMaxProbesInFlight = 64;

// The URL that ranking every probed URL by latency would put first: its position in the list and
// its latency, -1 when no URL could be reached.
struct ProbeWinner {
    std::size_t index = 0;
    std::int64_t latency = -1;
};

// What is known of one probe at one moment.
struct ProbeProgress {
    bool started = false;   // its start tick (t0) is known
    std::int64_t start = 0; // t0
    bool finished = false;  // its latency is known (-1 also for a probe called off)
    std::int64_t latency = -1;
};

struct ProbeVerdict {
    std::optional<ProbeWinner> winner; // set once no unfinished probe can change it
    std::vector<std::size_t> ruledOut; // running probes that can no longer win
    // The earliest tick at which time alone can rule out another running probe; the maximum
    // when only a probe's start or end can change the verdict.
    std::int64_t recheckAt = std::numeric_limits<std::int64_t>::max();
};

// The verdict on `probes` at tick `now`. The caller must read `now` after the progress it passes,
// and a probe must read its t1 after any verdict that saw it unfinished (both under one lock), so
// that an unfinished probe's latency is at least now - start.
ProbeVerdict JudgeProbes(const std::vector<ProbeProgress>& probes, std::int64_t now);

// The measurement each probe of a race makes: MeasureConnect's arguments and result.
using ConnectMeasure = ServiceSlot<std::int64_t(const QString& url, int timeoutMs, int callOffFd,
                                                ConnectTiming& timing)>::Function;

// Replaces the measurement the races make (empty: MeasureConnect); tests make a probe fail in
// ways a real connect cannot. Not while a race runs. Returns the previous one.
ConnectMeasure SetConnectMeasure(ConnectMeasure measure);

// Probes a list of URLs on threads of their own, started in list order with at most `maxInFlight`
// running at once. Each thread holds only copies and the shared state it keeps alive, so probes
// that are called off may end after their race is gone.
class ProbeRace {
public:
    // Starts probing at once. When no thread can be had, winner() probes on the calling thread.
    ProbeRace(std::vector<QString> urls, int timeoutMs, int maxInFlight = kMaxProbesInFlight);
    // Calls off every probe still running (its socket is closed) and returns without waiting.
    ~ProbeRace();
    ProbeRace(const ProbeRace&) = delete;
    ProbeRace& operator=(const ProbeRace&) = delete;

    // Waits until the winner is certain, then calls off the rest. Needs at least one URL.
    ProbeWinner winner();

    // The latency of every probe that has finished by now, -1 for the others (unreachable, called
    // off, or still running).
    std::vector<std::int64_t> measured() const;

    struct State; // shared with the probe threads

private:
    std::shared_ptr<State> m_state;
    bool m_threaded = false;
};

} // namespace heyu
