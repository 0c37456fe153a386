// The distributor's identifier and the report request as the statistics server receives it.
#include "install_test_env.h"
#include "loopback_peers.h"
#include "server_process.h"
#include "test_env.h"

#include "engine/settings.h"
#include "install/oem_id.h"
#include "install/report.h"
#include "install/report_settings.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace heyu {
namespace {

using test::WriteFile;

// Puts the installer's path in a fresh temporary folder, so that oem.ini is looked for there. A
// found identifier is cached for the whole process, so the cache is dropped before and after each
// test; otherwise one test's value would be the answer in the next.
class OemIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SetExecutablePathForTesting(m_dir.filePath("setup.exe"));
        ResetOemIdCacheForTesting();
    }
    void TearDown() override {
        SetExecutablePathForTesting(QString());
        ResetOemIdCacheForTesting();
    }
    void writeIni(const QByteArray& text) { ASSERT_TRUE(WriteFile(m_dir.filePath("oem.ini"), text)); }

    QTemporaryDir m_dir;
};

// An ini of nullopt means that no file is written, which is a different case from a file with an
// empty OemID.
struct OemRow {
    const char* name;
    std::optional<QByteArray> ini;
    QString expected;
};

void PrintTo(const OemRow& row, std::ostream* os) {
    *os << row.name;
}

class OemIdTable : public OemIdTest, public ::testing::WithParamInterface<OemRow> {};

TEST_P(OemIdTable, ReadsTheIdentifierNextToTheInstaller) {
    if (GetParam().ini)
        writeIni(*GetParam().ini);
    EXPECT_EQ(GetOemId(), GetParam().expected);
}

// Seven characters more than are kept: left(63) is six whole groups of ten digits plus "012".
const QByteArray k70 = QByteArray("0123456789").repeated(7);

// A missing file, section or key gives the default "0", but a key with nothing after the equals
// sign gives an empty identifier.
INSTANTIATE_TEST_SUITE_P(
    Files, OemIdTable,
    ::testing::Values(OemRow{"NoFile", std::nullopt, "0"},
                      OemRow{"NoSection", QByteArray("[other]\nOemID=7\n"), "0"},
                      OemRow{"NoKey", QByteArray("[oem]\nOther=7\n"), "0"},
                      OemRow{"Plain", QByteArray("[oem]\nOemID=Dist42\n"), "Dist42"},
                      OemRow{"NamesIgnoreCase", QByteArray("[OEM]\noemid=Dist42\n"), "Dist42"},
                      OemRow{"SeventyCharactersGiveTheFirst63", "[oem]\nOemID=" + k70 + "\n",
                             QString::fromLatin1(k70.left(63))},
                      OemRow{"AmpersandAndBlankKept", QByteArray("[oem]\nOemID=a&b c\n"), "a&b c"},
                      OemRow{"EmptyValue", QByteArray("[oem]\nOemID=\n"), ""}),
    [](const ::testing::TestParamInfo<OemRow>& info) { return std::string(info.param.name); });

// What lies under the name oem.ini: only a regular file of at most 64 KiB is read; anything else
// gives the default, at once.
struct OemFileRow {
    const char* name;
    std::function<void(const QString& dir)> make; // makes <dir>/oem.ini
    QString expected;
};

void PrintTo(const OemFileRow& row, std::ostream* os) {
    *os << row.name;
}

class OemFileKinds : public OemIdTest, public ::testing::WithParamInterface<OemFileRow> {};

TEST_P(OemFileKinds, OnlyASmallRegularFileIsRead) {
    const QString ini = m_dir.filePath("oem.ini");
    GetParam().make(m_dir.path());
    // The read runs on a thread of its own, so that a blocked open shows up as a time-out here.
    auto id = std::async(std::launch::async, [] { return GetOemId(); });
    // The future of std::async waits for its task when destroyed, so a stuck reader would hang the
    // test even after FAIL. Opening the write end releases it, and O_NONBLOCK makes that open fail
    // rather than wait when nobody is reading.
    if (id.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let a reader stuck on a FIFO go before failing, so the test ends.
        UniqueFd writer(::open(ini.toUtf8().constData(), O_WRONLY | O_NONBLOCK));
        FAIL() << "reading the identifier blocked";
    }
    EXPECT_EQ(id.get(), GetParam().expected);
}

// A valid identifier file padded with a comment to `size` bytes.
QByteArray PaddedIni(const QByteArray& id, qsizetype size) {
    // For "Full" the text is 18 bytes long up to the semicolon, so 65536 bytes take 65517 times
    // 'x' and a closing newline. The size must leave room for the text and that newline.
    QByteArray text = "[oem]\nOemID=" + id + "\n;";
    text += QByteArray(size - text.size() - 1, 'x') + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OemFileKinds,
    ::testing::Values(OemFileRow{"NormalFile",
                                 [](const QString& dir) {
                                     ASSERT_TRUE(WriteFile(dir + "/oem.ini", "[oem]\nOemID=Dist42\n"));
                                 },
                                 "Dist42"},
                      OemFileRow{"SixtyFourKiB",
                                 [](const QString& dir) {
                                     ASSERT_TRUE(WriteFile(dir + "/oem.ini", PaddedIni("Full", 64 * 1024)));
                                 },
                                 "Full"},
                      OemFileRow{"OneMiB",
                                 [](const QString& dir) {
                                     // The identifier stands at the very start, so "0" shows that
                                     // an oversized file is rejected whole and not merely cut at
                                     // the limit.
                                     ASSERT_TRUE(WriteFile(dir + "/oem.ini", PaddedIni("Huge", 1 << 20)));
                                 },
                                 "0"},
                      OemFileRow{"Fifo",
                                 [](const QString& dir) {
                                     // With no writer present, a plain blocking open of a FIFO for
                                     // reading would wait for ever.
                                     ASSERT_EQ(::mkfifo((dir + "/oem.ini").toUtf8().constData(), 0600), 0);
                                 },
                                 "0"},
                      OemFileRow{"Directory",
                                 [](const QString& dir) { ASSERT_TRUE(QDir(dir).mkdir("oem.ini")); }, "0"},
                      OemFileRow{"LinkToAnIdentifierFile",
                                 [](const QString& dir) {
                                     // The target is itself a valid identifier file, so "0" can
                                     // only come from refusing the link.
                                     ASSERT_TRUE(WriteFile(dir + "/real.ini", "[oem]\nOemID=Linked\n"));
                                     ASSERT_TRUE(QFile::link(dir + "/real.ini", dir + "/oem.ini"));
                                 },
                                 "0"}),
    [](const ::testing::TestParamInfo<OemFileRow>& info) { return std::string(info.param.name); });

TEST_F(OemIdTest, FileEditedAfterTheFirstReadChangesNothing) {
    writeIni("[oem]\nOemID=first\n");
    EXPECT_EQ(GetOemId(), "first");
    writeIni("[oem]\nOemID=second\n");
    EXPECT_EQ(GetOemId(), "first");
}

// Only a non-empty identifier is cached: the first, empty answer leaves the file to be read again,
// while "later" then stays even though the file is emptied.
TEST_F(OemIdTest, EmptyValueIsReadAgainNextTime) {
    writeIni("[oem]\nOemID=\n");
    EXPECT_EQ(GetOemId(), "");
    writeIni("[oem]\nOemID=later\n");
    EXPECT_EQ(GetOemId(), "later");
    writeIni("[oem]\nOemID=\n");
    EXPECT_EQ(GetOemId(), "later");
}

TEST_F(OemIdTest, FirstCallsOnManyThreadsAtOnceAgree) {
    writeIni("[oem]\nOemID=" + k70 + "\n");
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<QString> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            // Spinning until all eight threads have arrived makes their first calls overlap as
            // closely as possible. Each thread writes only its own element of the presized vector,
            // so the results need no lock.
            while (ready.load() < kThreads) {
            }
            seen[i] = GetOemId();
        });
    for (auto& t : threads)
        t.join();
    for (const QString& id : seen)
        EXPECT_EQ(id, QString::fromLatin1(k70.left(63)));
}

// The separator is dropped even for the root, so "/setup.exe" gives an empty folder, just like a
// bare file name.
TEST(GetInstallerDir, IsTheFolderOfTheExecutableWithoutTrailingSeparator) {
    const std::pair<const char*, const char*> rows[] = {
        {"/opt/禾屿 安装/setup.exe", "/opt/禾屿 安装"}, {"/setup.exe", ""}, {"setup.exe", ""}};
    for (const auto& [exe, dir] : rows) {
        SetExecutablePathForTesting(QString::fromUtf8(exe));
        EXPECT_EQ(GetInstallerDir(), QString::fromUtf8(dir)) << exe;
    }
    SetExecutablePathForTesting(QString());
}

// The settings and the report base are shared by the whole process. The member initializers copy
// both before SetUp changes them, and TearDown puts the copies back.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Two dots in the name let a test tell cutting the last extension ("my.setup") from
        // cutting at the first dot ("my").
        SetExecutablePathForTesting(m_dir.filePath("my.setup.exe"));
        ReportBase() = QStringLiteral("http://stats.test/webClient/client/onlineDownLoadAction.do?");
        Settings().connectTimeoutMs = 2000;
    }
    void TearDown() override {
        SetExecutablePathForTesting(QString());
        Settings() = m_saved;
        ReportBase() = m_savedReportBase;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void startServer() {
        m_http = test::StartHttpServer(m_dir.path(), path("http.log"));
        ASSERT_TRUE(m_http->ok());
        // The question mark belongs to the base, because BuildReportUrl appends the query directly
        // to it.
        ReportBase() = m_http->base("http") + test::kReportPath + "?";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<test::ServerProcess> m_http;
    const ServerSettings m_saved = Settings();
    const QString m_savedReportBase = ReportBase();
};

TEST(ReportBase, StartsAsTheStatisticsPathOnTheBuildsBannerHostAndKeepsChanges) {
    EXPECT_EQ(DefaultReportBase(),
              QStringLiteral("http://" HEYU_BANNER_HOST "/webClient/client/onlineDownLoadAction.do?"));
    QString& base = ReportBase();
    EXPECT_EQ(&base, &ReportBase());
    EXPECT_EQ(base, DefaultReportBase());
    base = QStringLiteral("http://127.0.0.1:9/r?");
    EXPECT_EQ(BuildReportUrl(REPORT_NO_MD5, QStringLiteral("x")),
              QStringLiteral("http://127.0.0.1:9/r?oemid=x&type=3"));
    // No fixture restores the base for this test, and ReportBase hands out the one shared string,
    // so the change would otherwise reach later tests.
    base = DefaultReportBase();
}

TEST_F(ReportTest, UrlEncodesTheIdentifierSoItCannotAddQueryKeys) {
    const QString base = ReportBase();
    // Unreserved characters pass unchanged, a blank becomes %20 and not a plus sign, and other
    // text is encoded byte by byte as UTF-8. "x&type=1" turns into x%26type%3D1, which leaves the
    // real type as the only key of that name.
    const std::tuple<QString, int, QString> rows[] = {
        {"Dist42", 1, "oemid=Dist42&type=1"},
        {"-._~", 2, "oemid=-._~&type=2"},
        {"x&type=1", 2, "oemid=x%26type%3D1&type=2"},
        {"a b=c#d?e/f%", 3, "oemid=a%20b%3Dc%23d%3Fe%2Ff%25&type=3"},
        {"禾屿", 4, "oemid=%E7%A6%BE%E5%B1%BF&type=4"},
        {"", 3, "oemid=&type=3"},
    };
    for (const auto& [id, type, query] : rows)
        EXPECT_EQ(BuildReportUrl(type, id), base + query) << id.toStdString();
}

TEST_F(ReportTest, ServerReceivesOneGetWithTheQueryAndTheInstallersName) {
    startServer();
    EXPECT_EQ(ReportInstall(REPORT_MD5_MATCH, "x&type=2 y"), 1);
    const auto log = test::ReadRequestLog(path("http.log"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, test::kReportPath + "?oemid=x%26type%3D2%20y&type=1");
    EXPECT_EQ(log[0].userAgent, "my.setup"); // the file name without its last extension
}

TEST_F(ReportTest, GoesThroughTheProxyOfTheEnvironment) {
    startServer();
    test::RefusingPort statistics; // only the proxy can answer
    ReportBase() = statistics.url("http", "webClient/client/onlineDownLoadAction.do?");
    test::ScopedEnv proxy("http_proxy", m_http->base("http"));
    // An inherited exception list that covers the loopback address would make libcurl go round the
    // proxy, so both spellings are emptied.
    test::ScopedEnv noProxy("no_proxy", "");
    test::ScopedEnv noProxyUpper("NO_PROXY", "");

    EXPECT_EQ(ReportInstall(REPORT_CANCELLED, "7"), 1);
    const auto log = test::ReadRequestLog(path("http.log"));
    ASSERT_EQ(log.size(), 1u);
    // A client asks a proxy for the whole URL and not just the path, so the logged target equals
    // the full report URL and proves the way it took.
    EXPECT_EQ(log[0].target, BuildReportUrl(REPORT_CANCELLED, "7"));
}

// Failures are dropped: the call returns 1 once the request has failed.
TEST_F(ReportTest, FailuresAreDroppedSilently) {
    startServer();
    test::RefusingPort down;
    // In order: a refused connection, an error status from a live server, a URL with an unclosed
    // bracket, and a scheme other than HTTP.
    const QString bases[] = {
        down.url("http", "webClient/client/onlineDownLoadAction.do?"), m_http->base("http") + "/_status/500?",
        QStringLiteral("http://[::1/broken?"),
        QStringLiteral("file:///etc/passwd?"), // not a protocol the report may use
    };
    for (const QString& base : bases) {
        ReportBase() = base;
        EXPECT_EQ(ReportInstall(REPORT_NO_MD5, "0"), 1) << base.toStdString();
    }
    ASSERT_EQ(test::ReadRequestLog(path("http.log")).size(), 1u); // only the 500
}

TEST_F(ReportTest, UnansweredRequestEndsAtTheConnectTimeOut) {
    test::BlackholeListener silent;
    ASSERT_TRUE(silent.ok());
    ReportBase() = silent.url("http", "webClient/client/onlineDownLoadAction.do?");
    // 300 ms against the 20000 ms allowed below leaves room for a busy machine while still
    // catching a wait that ignores the setting.
    Settings().connectTimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ReportInstall(REPORT_MD5_MATCH, "0"), 1);
    EXPECT_LT(timer.elapsed(), 20000); // bounded by the connect time-out, not left hanging
}

} // namespace
} // namespace heyu
