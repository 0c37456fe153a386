#include "engine/concurrent_probe.h"

#include "engine/connect_probe.h"
#include "engine/masked_url.h"
#include "platform/clock.h"
#include "platform/run_log.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace heyu {

ProbeVerdict JudgeProbes(const std::vector<ProbeProgress>& probes, std::int64_t now) {
    ProbeVerdict verdict;
    // The best finished probe: smallest latency, the first in the list among equals.
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const ProbeProgress& p = probes[i];
        if (p.finished && p.latency >= 0 && (!best || p.latency < probes[*best].latency))
            best = i;
    }
    if (!best) {
        // Nothing reached yet: any probe may still win, and when none does the first is chosen.
        if (std::all_of(probes.begin(), probes.end(), [](const ProbeProgress& p) { return p.finished; }))
            verdict.winner = ProbeWinner{0, -1};
        return verdict;
    }

    const std::int64_t bestLatency = probes[*best].latency;
    bool certain = true;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const ProbeProgress& p = probes[i];
        if (i == *best || p.finished)
            continue;
        if (!p.started) { // nothing bounds its latency yet
            certain = false;
            continue;
        }
        // Still running at `now`, it ends with at least now - start. A probe after the best one
        // loses a tie, so reaching the best latency rules it out; one before it wins a tie, so
        // only a latency beyond the best does.
        const std::int64_t ruledOutAt = p.start + bestLatency + (i < *best ? 1 : 0);
        if (now >= ruledOutAt) {
            verdict.ruledOut.push_back(i);
        } else {
            certain = false;
            verdict.recheckAt = std::min(verdict.recheckAt, ruledOutAt);
        }
    }
    if (certain)
        verdict.winner = ProbeWinner{*best, bestLatency};
    return verdict;
}

namespace {

// Probe threads may outlive the call that started them, so the texts they read are their own: a
// copy that shares its characters with the caller's string would be released on two threads.
std::vector<QString> OwnCopies(std::vector<QString> list) {
    for (QString& text : list)
        text = QString(text.constData(), text.size());
    return list;
}

} // namespace

struct ProbeRace::State {
    State(std::vector<QString> list, int timeout)
        : urls(OwnCopies(std::move(list))), timeoutMs(timeout), progress(urls.size()),
          callOff(urls.size(), -1), unstarted(urls.size()) {}

    const std::vector<QString> urls;
    const int timeoutMs;
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by `mutex`:
    std::vector<ProbeProgress> progress;
    std::vector<int> callOff; // a running probe's eventfd (closed by its thread), else -1
    std::size_t next = 0;     // the next URL to probe
    bool over = false;        // decided or abandoned: no further probe starts
    // What a verdict depends on, kept as probes start and end, so that judging costs no more
    // than the probes in flight, however long the list.
    std::optional<std::size_t> best; // the best finished probe (smallest latency, first among equals)
    std::set<std::size_t> running;   // started, not finished
    std::size_t unstarted;           // neither started nor finished
};

namespace {

using State = ProbeRace::State;

// Under the state's mutex.
void CallOff(State& s, std::size_t i) {
    if (s.callOff[i] < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(s.callOff[i], &one, sizeof one);
}

// Under the state's mutex.
void CallOffAll(State& s) {
    s.over = true;
    for (std::size_t i = 0; i < s.urls.size(); ++i)
        if (!s.progress[i].finished)
            CallOff(s, i);
}

// Publishes probe i's clock readings under the mutex. t1 is read under it too: a verdict that saw
// the probe unfinished then read its `now` before this t1, which is what rules the probe out.
class RaceTiming final : public ConnectTiming {
public:
    RaceTiming(State& s, std::size_t i) : m_s(s), m_i(i) {}

    std::int64_t started() override {
        const std::int64_t t0 = MonotonicTicks();
        {
            std::lock_guard lock(m_s.mutex);
            m_s.progress[m_i].started = true;
            m_s.progress[m_i].start = t0;
            m_s.running.insert(m_i);
            --m_s.unstarted;
        }
        m_s.changed.notify_all();
        return t0;
    }

    std::int64_t connected() override {
        std::int64_t t1 = 0;
        {
            std::lock_guard lock(m_s.mutex);
            t1 = MonotonicTicks();
            ProbeProgress& p = m_s.progress[m_i];
            p.finished = true;
            p.latency = t1 - p.start;
            m_s.running.erase(m_i);
            const std::optional<std::size_t> best = m_s.best;
            if (!best || p.latency < m_s.progress[*best].latency ||
                (p.latency == m_s.progress[*best].latency && m_i < *best))
                m_s.best = m_i;
            // Logged before anyone is woken, so the log shows the probe ahead of the choice it allows.
            LogProbe(m_s.urls[m_i], p.latency);
        }
        m_s.changed.notify_all();
        return t1;
    }

private:
    State& m_s;
    std::size_t m_i;
};

ServiceSlot<std::int64_t(const QString&, int, int, ConnectTiming&)>& Measure() {
    static ServiceSlot<std::int64_t(const QString&, int, int, ConnectTiming&)> slot(&MeasureConnect);
    return slot;
}

// Takes the next URL in list order until none is left or the race is over.
void RunProbes(State& s) {
    for (;;) {
        std::size_t i = 0;
        int callOffFd = -1;
        {
            std::lock_guard lock(s.mutex);
            if (s.over || s.next >= s.urls.size())
                return;
            i = s.next++;
            s.callOff[i] = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            callOffFd = s.callOff[i];
        }
        RaceTiming timing(s, i);
        std::int64_t latency = -1;
        try {
            latency = Measure()(s.urls[i], s.timeoutMs, callOffFd, timing);
        } catch (...) {
            // A probe that cannot run (no memory for its text) counts as unreachable.
        }
        if (latency < 0) {
            bool calledOff = false;
            {
                std::lock_guard lock(s.mutex);
                calledOff = s.over;
            }
            if (calledOff)
                RunLog(QStringLiteral("probe %1: called off, the choice was already certain")
                           .arg(MaskedUrl(s.urls[i])));
            else
                LogProbe(s.urls[i], latency);
        }
        {
            std::lock_guard lock(s.mutex);
            ProbeProgress& p = s.progress[i];
            if (!p.finished) {
                p.finished = true;
                p.latency = -1;
                if (p.started)
                    s.running.erase(i);
                else
                    --s.unstarted;
            }
            if (s.callOff[i] >= 0) {
                ::close(s.callOff[i]);
                s.callOff[i] = -1;
            }
        }
        s.changed.notify_all();
    }
}

// The verdict on the race, from the probes it depends on, in list order: the best finished one,
// the running ones and one entry standing for every probe not yet started. Other finished probes
// rank after the best one and cannot change it.
ProbeVerdict JudgeRace(const State& s, std::int64_t now) {
    std::vector<std::size_t> indices(s.running.begin(), s.running.end());
    if (s.best)
        indices.insert(std::lower_bound(indices.begin(), indices.end(), *s.best), *s.best);
    std::vector<ProbeProgress> view;
    view.reserve(indices.size() + 1);
    for (std::size_t i : indices)
        view.push_back(s.progress[i]);
    if (s.unstarted > 0)
        view.push_back(ProbeProgress{});
    ProbeVerdict verdict = JudgeProbes(view, now);
    for (std::size_t& i : verdict.ruledOut)
        i = indices[i];
    // With nothing in view every probe has ended unreachable, and the first is chosen.
    if (verdict.winner && !indices.empty())
        verdict.winner->index = indices[verdict.winner->index];
    return verdict;
}

} // namespace

ConnectMeasure SetConnectMeasure(ConnectMeasure measure) {
    return Measure().replace(std::move(measure));
}

ProbeRace::ProbeRace(std::vector<QString> urls, int timeoutMs, int maxInFlight)
    : m_state(std::make_shared<State>(std::move(urls), timeoutMs)) {
    const std::size_t threads = std::min<std::size_t>(m_state->urls.size(), std::max(1, maxInFlight));
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            std::thread([state = m_state] { RunProbes(*state); }).detach();
            m_threaded = true;
        } catch (...) {
            break; // fewer threads than wished: those started take every URL in turn
        }
    }
}

ProbeRace::~ProbeRace() {
    std::lock_guard lock(m_state->mutex);
    CallOffAll(*m_state);
}

ProbeWinner ProbeRace::winner() {
    State& s = *m_state;
    if (!m_threaded)
        RunProbes(s); // one probe after another, each to its end
    std::unique_lock lock(s.mutex);
    for (;;) {
        const std::int64_t now = MonotonicTicks();
        const ProbeVerdict verdict = JudgeRace(s, now);
        if (verdict.winner) {
            CallOffAll(s);
            return *verdict.winner;
        }
        // A probe that can no longer win gives its thread to the next URL.
        for (std::size_t i : verdict.ruledOut)
            CallOff(s, i);
        if (verdict.recheckAt == std::numeric_limits<std::int64_t>::max())
            s.changed.wait(lock);
        else
            s.changed.wait_for(lock, std::chrono::nanoseconds(verdict.recheckAt - now));
    }
}

std::vector<std::int64_t> ProbeRace::measured() const {
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    std::vector<std::int64_t> latencies;
    latencies.reserve(s.progress.size());
    for (const ProbeProgress& p : s.progress)
        latencies.push_back(p.finished ? p.latency : -1);
    return latencies;
}

} // namespace heyu
