#include "engine/connect_probe.h"
#include "engine/settings.h"
#include "engine/url_host_port.h"

#include "loopback_peers.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace heyu {
namespace {

struct SplitCase {
    const char* url;
    std::optional<HostPort> expected;
};
std::ostream& operator<<(std::ostream& os, const SplitCase& c) {
    return os << '"' << c.url << '"';
}

class SplitHostPortTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitHostPortTable, GivesHostAndPort) {
    const SplitCase& c = GetParam();
    const std::optional<HostPort> got = SplitHostPort(QString::fromUtf8(c.url));
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.url;
    if (got) {
        EXPECT_EQ(got->host, c.expected->host) << c.url;
        EXPECT_EQ(got->port, c.expected->port) << c.url;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Probe, SplitHostPortTable,
    ::testing::Values(SplitCase{"http://mirror.example/heyu_setup.exe", HostPort{"mirror.example", 80}},
                      SplitCase{"ftp://mirror.example/pub/heyu_setup.exe", HostPort{"mirror.example", 21}},
                      SplitCase{"http://mirror.example:8080/x", HostPort{"mirror.example", 8080}},
                      SplitCase{"ftp://mirror.example:2121/x", HostPort{"mirror.example", 2121}},
                      SplitCase{"https://mirror.example/heyu_setup.exe", HostPort{"mirror.example", 443}},
                      SplitCase{"https://mirror.example:8443/x", HostPort{"mirror.example", 8443}},
                      SplitCase{"HTTP://Mirror.Example/", HostPort{"Mirror.Example", 80}},
                      SplitCase{"http://user:secret@10.1.2.3:81/p?q=1#f", HostPort{"10.1.2.3", 81}},
                      SplitCase{"http://[::1]:8080/", HostPort{"[::1]", 8080}},
                      SplitCase{"plain text", std::nullopt}, SplitCase{"", std::nullopt},
                      SplitCase{"mirror.example/heyu_setup.exe", std::nullopt},
                      SplitCase{"http://", std::nullopt}, SplitCase{"http://h:99999/", std::nullopt},
                      SplitCase{"http://h:0/", std::nullopt}, SplitCase{"file:///etc/passwd", std::nullopt}));

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { Settings().connectTimeoutMs = 400; }
    void TearDown() override { Settings() = m_saved; }
    const ServerSettings m_saved = Settings();
};

TEST_F(ProbeTest, BlackholeReallyTimesOutUntilOpened) {
    test::BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.ok());
    EXPECT_TRUE(test::ConnectTimesOut(blackhole.port(), 500));
    EXPECT_EQ(MeasureConnectLatency(blackhole.url()), -1);
    blackhole.open();
    EXPECT_GE(MeasureConnectLatency(blackhole.url()), 0);
}

// A peer whose first SYN is dropped connects on the retry: the probe waits for it and measures
// the longer connect.
TEST_F(ProbeTest, SlowPeerIsMeasuredAsSlower) {
    Settings().connectTimeoutMs = 5000;
    test::LoopbackListener live;
    test::BlackholeListener slow;
    ASSERT_TRUE(live.ok() && slow.ok());
    slow.openAfter(std::chrono::milliseconds(200));
    const std::int64_t slowTicks = MeasureConnectLatency(slow.url());
    const std::int64_t liveTicks = MeasureConnectLatency(live.url());
    EXPECT_GE(liveTicks, 0);
    EXPECT_GT(slowTicks, liveTicks);
}

TEST_F(ProbeTest, ReachablePortsGiveTicks) {
    test::LoopbackListener live;
    ASSERT_TRUE(live.ok());
    for (const char* scheme : {"http", "https", "ftp"})
        EXPECT_GE(MeasureConnectLatency(live.url(scheme, "heyu_setup.exe")), 0) << scheme;
}

TEST_F(ProbeTest, UnreachableOrUnusableUrlsGiveMinusOne) {
    test::RefusingPort refusing;
    test::BlackholeListener blackhole;
    test::LoopbackListener live;
    ASSERT_TRUE(blackhole.ok() && live.ok());
    const QString cases[] = {
        refusing.url("http", "x"),
        refusing.url("ftp", "x"),
        blackhole.url("http", "x"),
        QStringLiteral("plain text"),
        QString(),
        QStringLiteral("http://[::1]:%1/").arg(live.port()), // IPv4 only
        QStringLiteral("http://127.0.0.1:0/"),
    };
    for (const QString& url : cases)
        EXPECT_EQ(MeasureConnectLatency(url), -1) << url.toStdString();
    EXPECT_EQ(MeasureConnectLatency(QString()), -1);
}

// Without a port, the scheme's default is probed: listeners on 21, 80 and 443 of addresses of their
// own in 127/8 (binding them needs privileges; skipped where there are none).
struct DefaultPortCase {
    const char* address;
    int port;
    const char* url;
};
std::ostream& operator<<(std::ostream& os, const DefaultPortCase& c) {
    return os << c.url;
}

class DefaultPortProbe : public ProbeTest, public ::testing::WithParamInterface<DefaultPortCase> {};

TEST_P(DefaultPortProbe, ConnectsToTheSchemeDefault) {
    const DefaultPortCase& c = GetParam();
    const std::int64_t before = MeasureConnectLatency(QString::fromLatin1(c.url));
    test::LoopbackListener listener(c.address, c.port);
    if (!listener.ok())
        GTEST_SKIP() << "cannot bind " << c.address << ":" << c.port;
    EXPECT_EQ(before, -1);
    EXPECT_GE(MeasureConnectLatency(QString::fromLatin1(c.url)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, DefaultPortProbe,
    ::testing::Values(DefaultPortCase{"127.0.0.21", 21, "ftp://127.0.0.21/heyu_setup.exe"},
                      DefaultPortCase{"127.0.0.80", 80, "http://127.0.0.80/heyu_setup.exe"},
                      DefaultPortCase{"127.0.0.43", 443, "https://127.0.0.43/heyu_setup.exe"}));

} // namespace
} // namespace heyu
