#include "engine/mirror.h"

#include "engine/settings.h"
#include "loopback_peers.h"
#include "server_process.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace heyu {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::WriteFile;

QByteArray Manifest(const QStringList& urls, const QString& md5) {
    QByteArray text = "[DLurl]\r\n";
    for (int i = 0; i < urls.size(); ++i)
        text += QByteArray::number(i) + '=' + urls[i].toUtf8() + "\r\n";
    text += "[MD5]\r\nMd5=" + md5.toUtf8() + "\r\n";
    return text;
}

// The manifest is served by the FTP server from ftp/Skin/dlheyu.txt; the built-in package URL
// points at the live HTTP test server; the temp folder is tmp/.
class SelectMirrorTest : public ::testing::Test {
protected:
    static constexpr const char* kMd5 = "0123456789abcdef0123456789abcdef";

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(test::MakePrivateFolder(path("tmp")) && QDir().mkpath(path("ftp/Skin")) &&
                    QDir().mkpath(path("www")));
        m_tmp = std::make_unique<ScopedEnv>("TMPDIR", path("tmp"));
        m_ftp = test::StartFtpServer(path("ftp"));
        m_http = test::StartHttpServer(path("www"), path("http.log"));
        ASSERT_TRUE(m_ftp->ok() && m_http->ok());
        Settings().manifestUrl = m_ftp->base("ftp") + "/Skin/dlheyu.txt";
        Settings().defaultPackageUrl = m_http->base("http") + "/heyu_setup.exe";
        Settings().connectTimeoutMs = 500;
    }

    void TearDown() override { Settings() = m_saved; }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    void serve(const QByteArray& manifest) { ASSERT_TRUE(WriteFile(path("ftp/Skin/dlheyu.txt"), manifest)); }
    QStringList tempManifests() const {
        return QDir(path("tmp")).entryList({QStringLiteral("mdl*.tmp")}, QDir::Files);
    }

    const ServerSettings m_saved = Settings();
    QTemporaryDir m_dir;
    ScopedEnv m_noProxy{"no_proxy", "*"};
    std::unique_ptr<ScopedEnv> m_tmp;
    std::unique_ptr<test::ServerProcess> m_ftp;
    std::unique_ptr<test::ServerProcess> m_http;
};

// Everything that yields no mirror gives the built-in URL, with its own measured latency and no
// MD5 text.
struct NoMirrorCase {
    const char* name;
    std::optional<QByteArray> manifest; // nothing: the file is missing on the server
    bool serverDown = false;
};
std::ostream& operator<<(std::ostream& os, const NoMirrorCase& c) {
    return os << c.name;
}

class NoMirrorGivesDefault : public SelectMirrorTest, public ::testing::WithParamInterface<NoMirrorCase> {};

TEST_P(NoMirrorGivesDefault, ReturnsBuiltInEntry) {
    const NoMirrorCase& c = GetParam();
    if (c.manifest)
        serve(*c.manifest);
    test::RefusingPort refusing;
    if (c.serverDown)
        Settings().manifestUrl = refusing.url("ftp", "Skin/dlheyu.txt");
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, Settings().defaultPackageUrl);
    EXPECT_GE(entry.latency, 0);
    EXPECT_TRUE(entry.md5.isEmpty());
    EXPECT_EQ(tempManifests().size(), 1); // the copy stays, empty or not
}

INSTANTIATE_TEST_SUITE_P(
    Mirror, NoMirrorGivesDefault,
    ::testing::Values(NoMirrorCase{"EmptyFile", QByteArray()}, NoMirrorCase{"MissingOnServer", std::nullopt},
                      NoMirrorCase{"UpdateServerDown", QByteArray(), true},
                      NoMirrorCase{"NoDLurlSection", QByteArray("[MD5]\nMd5=abc\n")},
                      NoMirrorCase{"NumberingNotFromZero", QByteArray("[DLurl]\n1=http://127.0.0.1:1/\n")},
                      NoMirrorCase{"EmptyFirstValue", QByteArray("[DLurl]\n0=\n1=http://127.0.0.1:1/\n")},
                      NoMirrorCase{"NotAnIniFile", QByteArray("\x00\x01garbage\xff\xfe", 11)}),
    [](const auto& info) { return std::string(info.param.name); });

// A manifest that goes on and on (4 GiB, of which only the start is text) is fetched no further
// than its cap of 1 MiB and read as far as it came.
TEST_F(SelectMirrorTest, EndlessManifestIsCutAtTheLimitAndRead) {
    constexpr qint64 kLimit = qint64{1} << 20;
    EXPECT_EQ(Settings().manifestSizeLimit, kLimit);
    const QString mirror = m_http->base("http") + "/mirror.exe";
    serve(Manifest({mirror}, kMd5));
    QFile manifest(path("ftp/Skin/dlheyu.txt"));
    ASSERT_TRUE(manifest.resize(qint64{4} << 30)); // sparse: no disk taken
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, mirror);
    EXPECT_EQ(entry.md5, kMd5);
    const QStringList copies = tempManifests();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(path("tmp/" + copies[0])).size(), kLimit);
}

// Only the first 64 mirrors of a manifest are probed: the one that answers, listed 65th, is never
// contacted, and the first listed of the 64 unreachable ones is chosen.
TEST_F(SelectMirrorTest, MirrorsBeyondTheSixtyFourthAreNotProbed) {
    test::RefusingPort refusing;
    test::ConnectCounter live;
    ASSERT_TRUE(live.ok());
    QStringList urls;
    for (int i = 0; i < 64; ++i)
        urls << refusing.url("http", QStringLiteral("m%1.exe").arg(i));
    urls << live.url("http", "/live.exe");
    serve(Manifest(urls, kMd5));
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, urls.front());
    EXPECT_EQ(entry.latency, -1);
    EXPECT_EQ(entry.md5, kMd5);
    EXPECT_EQ(live.connections(), 0);
}

TEST_F(SelectMirrorTest, UnreachableDefaultIsReturnedWithMinusOne) {
    test::BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.ok());
    Settings().defaultPackageUrl = blackhole.url("http", "heyu_setup.exe");
    serve(QByteArray());
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, Settings().defaultPackageUrl);
    EXPECT_EQ(entry.latency, -1);
}

// "0" and "1", one of them slow to connect (its first SYN is dropped, a retry gets in) or never
// answering: the other is returned, wherever it stands, with the shared MD5 text.
struct RaceCase {
    const char* name;
    int slowIndex;
    bool slowEverAnswers;
};
std::ostream& operator<<(std::ostream& os, const RaceCase& c) {
    return os << c.name;
}

class FasterMirrorWins : public SelectMirrorTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(FasterMirrorWins, ReturnsTheSmallerLatency) {
    const RaceCase& c = GetParam();
    Settings().connectTimeoutMs = c.slowEverAnswers ? 5000 : 800;
    test::LoopbackListener fast;
    test::BlackholeListener slow;
    ASSERT_TRUE(fast.ok() && slow.ok());
    QStringList urls{fast.url("http", "fast.exe")};
    urls.insert(c.slowIndex, slow.url("http", "slow.exe"));
    serve(Manifest(urls, kMd5));
    if (c.slowEverAnswers)
        slow.openAfter(std::chrono::milliseconds(300));

    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, fast.url("http", "fast.exe"));
    EXPECT_GE(entry.latency, 0);
    EXPECT_EQ(entry.md5, kMd5);
}

INSTANTIATE_TEST_SUITE_P(Mirror, FasterMirrorWins,
                         ::testing::Values(RaceCase{"SlowFirst", 0, true}, RaceCase{"SlowSecond", 1, true},
                                           RaceCase{"DeadFirst", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Peers that never answer, the built-in URL among them, around one that does: the choice is made
// without waiting for their time-outs.
TEST_F(SelectMirrorTest, NeverAnsweringPeersDoNotDelayTheChoice) {
    Settings().connectTimeoutMs = 60000;
    test::BlackholeListener deadDefault;
    test::BlackholeListener deadFirst;
    test::BlackholeListener deadLast;
    test::LoopbackListener live;
    ASSERT_TRUE(deadDefault.ok() && deadFirst.ok() && deadLast.ok() && live.ok());
    Settings().defaultPackageUrl = deadDefault.url("http", "heyu_setup.exe");
    serve(Manifest({deadFirst.url("http", "a.exe"), live.url("http", "b.exe"), deadLast.url("http", "c.exe")},
                   kMd5));

    const auto t0 = std::chrono::steady_clock::now();
    const MirrorEntry entry = SelectMirror();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(entry.url, live.url("http", "b.exe"));
    EXPECT_GE(entry.latency, 0);
    EXPECT_EQ(entry.md5, kMd5);
    EXPECT_LT(waited, std::chrono::seconds(30)) << "waited for a peer that could not win";
}

// A manifest whose only mirror cannot be reached still gives that mirror, not the built-in URL.
class OnlyMirrorDown : public SelectMirrorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnlyMirrorDown, IsReturnedWithMinusOne) {
    test::RefusingPort refusing;
    test::BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.ok());
    const QString kind = GetParam();
    const QString url = kind == "refused"     ? refusing.url("http", "a.exe")
                        : kind == "ftp"       ? refusing.url("ftp", "a.exe")
                        : kind == "blackhole" ? blackhole.url("http", "a.exe")
                                              : QStringLiteral("not a url at all");
    serve(Manifest({url}, kMd5));
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, url);
    EXPECT_EQ(entry.latency, -1);
    EXPECT_EQ(entry.md5, kMd5);
}

INSTANTIATE_TEST_SUITE_P(Mirror, OnlyMirrorDown,
                         ::testing::Values("refused", "ftp", "blackhole", "plaintext"));

TEST_F(SelectMirrorTest, GapEndsTheList) {
    test::RefusingPort first;
    test::RefusingPort second;
    test::LoopbackListener afterGap;
    ASSERT_TRUE(afterGap.ok());
    serve("[DLurl]\n0=" + first.url().toUtf8() + "\n1=" + second.url().toUtf8() +
          "\n3=" + afterGap.url().toUtf8() + "\n");
    const MirrorEntry entry = SelectMirror();
    // Both listed mirrors are down; the live one after the gap is never considered.
    EXPECT_EQ(entry.url, first.url());
    EXPECT_EQ(entry.latency, -1);
    EXPECT_TRUE(entry.md5.isEmpty());
}

TEST_F(SelectMirrorTest, LongValueIsCutAndTheCutTextProbed) {
    test::LoopbackListener live;
    ASSERT_TRUE(live.ok());
    const QString url = live.url("http", QString(600, QLatin1Char('a')));
    serve(Manifest({url}, kMd5));
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, url.left(511));
    EXPECT_GE(entry.latency, 0);
}

TEST_F(SelectMirrorTest, Md5TextIsReturnedAsWritten) {
    test::LoopbackListener live;
    ASSERT_TRUE(live.ok());
    const QString upper = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
    serve(Manifest({live.url()}, upper));
    EXPECT_EQ(SelectMirror().md5, upper);

    const QString longText(1500, QLatin1Char('f'));
    serve(Manifest({live.url()}, longText));
    EXPECT_EQ(SelectMirror().md5, longText.left(1023));
}

TEST_F(SelectMirrorTest, TempManifestRemains) {
    test::LoopbackListener live;
    ASSERT_TRUE(live.ok());
    const QByteArray manifest = Manifest({live.url()}, kMd5);
    serve(manifest);
    EXPECT_EQ(SelectMirror().url, live.url());
    const QStringList copies = tempManifests();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(ReadFile(path("tmp/" + copies.front())), manifest);
}

// A manifest at the mirror cap: every one is probed and ranked, the last listed too.
TEST_F(SelectMirrorTest, LongManifestFindsTheOneLiveMirror) {
    test::RefusingPort refusing;
    test::LoopbackListener live;
    ASSERT_TRUE(live.ok());
    QStringList urls;
    for (int i = 0; i < 64; ++i)
        urls << (i == 63 ? live.url("http", "live.exe") : refusing.url("http", QString::number(i)));
    serve(Manifest(urls, kMd5));
    const MirrorEntry entry = SelectMirror();
    EXPECT_EQ(entry.url, live.url("http", "live.exe"));
    EXPECT_GE(entry.latency, 0);
}

} // namespace
} // namespace heyu
