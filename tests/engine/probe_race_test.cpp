// Probes side by side: the verdict rule on its own (every tie and bound, in ticks), then races
// against loopback peers that answer, refuse or never answer.
#include "engine/concurrent_probe.h"
#include "engine/connect_probe.h"

#include "loopback_peers.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <thread>

namespace heyu {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

ProbeProgress Done(std::int64_t latency, std::int64_t start = 0) {
    return ProbeProgress{true, start, true, latency};
}
ProbeProgress Running(std::int64_t start) {
    return ProbeProgress{true, start, false, -1};
}
ProbeProgress NotStarted() {
    return ProbeProgress{};
}

struct JudgeRow {
    const char* name;
    std::vector<ProbeProgress> probes;
    std::int64_t now;
    std::optional<ProbeWinner> winner;
    std::vector<std::size_t> ruledOut = {};
    std::int64_t recheckAt = kNever;
};
void PrintTo(const JudgeRow& row, std::ostream* os) {
    *os << row.name;
}

class JudgeTable : public ::testing::TestWithParam<JudgeRow> {};

TEST_P(JudgeTable, DecidesOnlyWhatNoUnfinishedProbeCanChange) {
    const JudgeRow& row = GetParam();
    const ProbeVerdict got = JudgeProbes(row.probes, row.now);
    ASSERT_EQ(got.winner.has_value(), row.winner.has_value());
    if (row.winner) {
        EXPECT_EQ(got.winner->index, row.winner->index);
        EXPECT_EQ(got.winner->latency, row.winner->latency);
    }
    EXPECT_EQ(got.ruledOut, row.ruledOut);
    EXPECT_EQ(got.recheckAt, row.recheckAt);
}

INSTANTIATE_TEST_SUITE_P(
    Race, JudgeTable,
    ::testing::Values(
        // Everything finished: what ranking one after another gives (ties in list order, -1 last).
        JudgeRow{"OnlyUnreachable", {Done(-1)}, 0, ProbeWinner{0, -1}},
        JudgeRow{"AllUnreachableGivesTheFirst", {Done(-1), Done(-1), Done(-1)}, 0, ProbeWinner{0, -1}},
        JudgeRow{"SmallestWins", {Done(-1), Done(5), Done(3)}, 0, ProbeWinner{2, 3}},
        JudgeRow{"TieGoesToTheFirst", {Done(7), Done(7), Done(2), Done(2)}, 0, ProbeWinner{2, 2}},
        JudgeRow{
            "ZeroAndExtremes", {Done(-1), Done(0), Done(kNever), Done(-1), Done(0)}, 0, ProbeWinner{1, 0}},
        // Nothing reached yet: any running probe may still win.
        JudgeRow{"NothingReachedYet", {Done(-1), Running(100)}, 1'000'000, std::nullopt},
        // A probe that has not started is not bounded at all.
        JudgeRow{"UnstartedBlocks", {Done(10), NotStarted()}, 1'000'000, std::nullopt},
        // Best is 10 at index 0. A later probe started at 100 ties at tick 110 and loses the tie.
        JudgeRow{"LaterProbeBeforeATie", {Done(10), Running(100)}, 109, std::nullopt, {}, 110},
        JudgeRow{"LaterProbeAtATie", {Done(10), Running(100)}, 110, ProbeWinner{0, 10}, {1}},
        // Best is 10 at index 1. An earlier probe started at 100 still at 110 could end with
        // exactly 10 (its t1 read at tick 110) and would win that tie: only 111 rules it out.
        JudgeRow{"EarlierProbeAtATie", {Running(100), Done(10)}, 110, std::nullopt, {}, 111},
        JudgeRow{"EarlierProbePastATie", {Running(100), Done(10)}, 111, ProbeWinner{1, 10}, {0}},
        // Ruled out ones are named even while another keeps the verdict open.
        JudgeRow{"SomeRuledOutOthersOpen",
                 {Running(0), Done(10), Running(50), Running(95)},
                 100,
                 std::nullopt,
                 {0, 2},
                 105}),
    [](const ::testing::TestParamInfo<JudgeRow>& info) { return std::string(info.param.name); });

// Open descriptors of this process: probes that are called off close their sockets.
int OpenDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

enum class Peer { Live, Refusing, Blackhole };

struct RaceRow {
    const char* name;
    std::vector<Peer> peers;
    std::size_t winner;
    bool reachable; // the winner answers
    int maxInFlight = kMaxProbesInFlight;
};
void PrintTo(const RaceRow& row, std::ostream* os) {
    *os << row.name;
}

class RaceTable : public ::testing::TestWithParam<RaceRow> {};

// With one peer that answers, the choice is made long before a peer that never answers reaches
// its time-out, and the probes called off release their sockets at once. With none, every probe
// runs to its end and the first URL is chosen.
TEST_P(RaceTable, ChoosesWhatSequentialProbingWouldWithoutWaitingForTheDead) {
    const RaceRow& row = GetParam();
    const int timeoutMs = row.reachable ? 60000 : 300;
    std::vector<std::unique_ptr<test::LoopbackListener>> live;
    std::vector<std::unique_ptr<test::RefusingPort>> refusing;
    std::vector<std::unique_ptr<test::BlackholeListener>> dead;
    std::vector<QString> urls;
    for (Peer p : row.peers) {
        switch (p) {
        case Peer::Live:
            live.push_back(std::make_unique<test::LoopbackListener>());
            ASSERT_TRUE(live.back()->ok());
            urls.push_back(live.back()->url());
            break;
        case Peer::Refusing:
            refusing.push_back(std::make_unique<test::RefusingPort>());
            urls.push_back(refusing.back()->url());
            break;
        case Peer::Blackhole:
            dead.push_back(std::make_unique<test::BlackholeListener>());
            ASSERT_TRUE(dead.back()->ok());
            urls.push_back(dead.back()->url());
            break;
        }
    }
    const int descriptorsBefore = OpenDescriptors();

    const auto t0 = std::chrono::steady_clock::now();
    ProbeWinner got;
    {
        ProbeRace race(urls, timeoutMs, row.maxInFlight);
        got = race.winner();
    }
    const auto waited = std::chrono::steady_clock::now() - t0;

    EXPECT_EQ(got.index, row.winner);
    if (row.reachable) {
        EXPECT_GE(got.latency, 0);
        EXPECT_LT(waited, std::chrono::milliseconds(timeoutMs / 2))
            << "waited for a probe that could not win";
        EXPECT_TRUE(test::WaitFor([&] { return OpenDescriptors() <= descriptorsBefore; }, timeoutMs / 4))
            << "probes called off still hold their sockets";
    } else {
        EXPECT_EQ(got.latency, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Race, RaceTable,
    ::testing::Values(
        RaceRow{"DeadFirst", {Peer::Blackhole, Peer::Live}, 1, true},
        RaceRow{"DeadInTheMiddle", {Peer::Refusing, Peer::Blackhole, Peer::Live, Peer::Blackhole}, 2, true},
        RaceRow{"DeadLast", {Peer::Live, Peer::Blackhole}, 0, true},
        RaceRow{"AllDead", {Peer::Blackhole, Peer::Refusing, Peer::Blackhole}, 0, false},
        // Two threads for six URLs: probes ruled out give their threads to the rest, which must
        // still be started, as one of them could win.
        RaceRow{
            "MoreThanTheCap",
            {Peer::Live, Peer::Blackhole, Peer::Blackhole, Peer::Blackhole, Peer::Blackhole, Peer::Blackhole},
            0,
            true,
            2},
        RaceRow{"WinnerBeyondTheCap",
                {Peer::Refusing, Peer::Refusing, Peer::Refusing, Peer::Refusing, Peer::Live},
                4,
                true,
                2}),
    [](const ::testing::TestParamInfo<RaceRow>& info) { return std::string(info.param.name); });

// A race that is never asked for its winner calls its probes off when it goes.
TEST(ProbeRace, AbandonedRaceReleasesItsProbes) {
    test::BlackholeListener dead;
    ASSERT_TRUE(dead.ok());
    const int descriptorsBefore = OpenDescriptors();
    {
        ProbeRace race({dead.url(), dead.url()}, 60000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the connects start
    }
    EXPECT_TRUE(test::WaitFor([&] { return OpenDescriptors() <= descriptorsBefore; }, 15000));
}

// A probe that throws (no memory for its text, say) counts as unreachable: the race goes on with
// the others, and neither its thread nor the caller's ends the process.
struct ThrowRow {
    const char* name;
    int maxInFlight; // 1: one probe after another on one thread
};

void PrintTo(const ThrowRow& row, std::ostream* os) {
    *os << row.name;
}

class ThrowingProbe : public ::testing::TestWithParam<ThrowRow> {};

TEST_P(ThrowingProbe, CountsAsUnreachable) {
    test::LoopbackListener live;
    ASSERT_TRUE(live.ok());
    const QString doomed = QStringLiteral("http://127.0.0.1:9/no-memory");
    const ConnectMeasure previous =
        SetConnectMeasure([doomed](const QString& url, int timeoutMs, int callOffFd, ConnectTiming& timing) {
            if (url == doomed)
                throw std::bad_alloc();
            return MeasureConnect(url, timeoutMs, callOffFd, timing);
        });
    ProbeWinner got;
    {
        ProbeRace race({doomed, live.url(), doomed}, 5000, GetParam().maxInFlight);
        got = race.winner();
    }
    SetConnectMeasure(previous);
    EXPECT_EQ(got.index, 1u);
    EXPECT_GE(got.latency, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThrowingProbe,
                         ::testing::Values(ThrowRow{"SideBySide", kMaxProbesInFlight},
                                           ThrowRow{"OneThread", 1}),
                         [](const ::testing::TestParamInfo<ThrowRow>& info) {
                             return std::string(info.param.name);
                         });

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With no room left for a thread's stack, no probe thread starts: the probes run on the calling
// thread instead, and nothing ends the process.
TEST(ProbeRace, NoThreadMeansProbingOnTheCallingThread) {
    test::LoopbackListener live;
    test::RefusingPort refusing;
    ASSERT_TRUE(live.ok());
    const std::vector<QString> urls{refusing.url(), live.url()};
    // Loads everything a probe needs (libcurl's URL parser among it) while there is room.
    ASSERT_GE(MeasureConnectLatency(live.url()), 0);
    ProbeWinner got;
    bool threadStarted = false;
    {
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
        long pages = 0;
        {
            QFile statm(QStringLiteral("/proc/self/statm"));
            ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
            pages = statm.readAll().split(' ').value(0).toLong();
        }
        rlimit tight = old;
        tight.rlim_cur =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4 << 20);
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
        try {
            std::thread([] {}).join();
            threadStarted = true;
        } catch (const std::system_error&) {
        }
        if (!threadStarted) {
            ProbeRace race(urls, 2000);
            got = race.winner();
        }
        ::setrlimit(RLIMIT_AS, &old);
    }
    if (threadStarted)
        GTEST_SKIP() << "a thread could still be started under the address-space limit";
    EXPECT_EQ(got.index, 1u);
    EXPECT_GE(got.latency, 0);
}
#endif

} // namespace
} // namespace heyu
