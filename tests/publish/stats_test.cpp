// heyu-publish stats on the access logs nginx itself writes with the log format of
// deploy/nginx.conf, the reports sent by the installer's own report code.
#include "nginx_server.h"
#include "publish_runner.h"

#include "test_env.h"

#include "engine/downloader.h"
#include "install/report.h"
#include "install/report_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zlib.h>

#include <utility>
#include <vector>

namespace heyu {
namespace {

using test::ReadFile;
using test::RunPublish;
using test::WriteFile;

constexpr char kReportPath[] = "/webClient/client/onlineDownLoadAction.do";

// Types as the expected tables below count them: 1 verified, 2 mismatch, 3 no digest, 4 quit. An
// empty oemId is allowed and gets a row of its own.
struct Report {
    QString oemId;
    int type;
};

// The log_format line of the site's configuration, so that the test reads what a site writes.
QString DeployedLogFormat() {
    const QString conf = QString::fromUtf8(ReadFile(QStringLiteral(HEYU_SOURCE_DIR "/deploy/nginx.conf")));
    // [^;]* also matches line breaks, so a log_format spread over several lines is taken up to and
    // including its semicolon. With no match, captured(0) is empty, which SetUp turns into a
    // failure.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("log_format heyu_report [^;]*;")).match(conf);
    return match.captured(0);
}

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_FALSE(DeployedLogFormat().isEmpty()) << "deploy/nginx.conf has no log_format heyu_report";
        // ReportBase() hands out a reference to a shared setting that serve() overwrites; TearDown
        // puts this value back, so later tests in the process do not report to a server that has
        // ended.
        m_savedBase = ReportBase();
    }
    void TearDown() override { ReportBase() = m_savedBase; }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Runs a statistics server (nginx, in the time zone `tz`) into the log `name`, sends
    // `reports` with the installer's report code and `rawQueries` as plain GETs of the endpoint;
    // returns the log's text once nginx has ended.
    QByteArray serve(const QString& name, const char* tz, const std::vector<Report>& reports,
                     const QStringList& rawQueries = {}) {
        const QString work = path(QStringLiteral("nginx-") + name);
        {
            // nginx keeps TZ from its environment and writes $time_iso8601 in that zone.
            const test::ScopedEnv zone("TZ", QString::fromLatin1(tz));
            // Declared after zone and so destroyed first: the server ends while TZ is still set,
            // and both are gone before the log is read below.
            test::NginxServer nginx(work,
                                    QStringLiteral("location = %1 { access_log %2 heyu_report; return 204; }")
                                        .arg(QLatin1String(kReportPath), path(name)),
                                    std::nullopt, DeployedLogFormat());
            // Callers see a server that did not start as an empty log, and assert on its line
            // count or on non-empty text.
            if (!nginx.ok())
                return {};
            ReportBase() = nginx.base() + kReportPath + "?";
            for (const Report& report : reports)
                ReportInstall(report.type, report.oemId);
            for (const QString& query : rawQueries) {
                CDownloader get;
                get.Download(nginx.base() + kReportPath + query, work + "/answer", WindowHandle{});
            }
        }
        return ReadFile(path(name));
    }

    QTemporaryDir m_dir;
    QString m_savedBase;
};

bool Gzip(const QByteArray& text, const QString& file) {
    gzFile out = gzopen(QFile::encodeName(file).constData(), "wb");
    if (!out)
        return false;
    const bool written = gzwrite(out, text.constData(), static_cast<unsigned>(text.size())) == text.size();
    // gzclose stands first in the condition so that it runs even after a failed write; it also
    // flushes the remaining data, so its result counts as much as the write's.
    return gzclose(out) == Z_OK && written;
}

TEST_F(StatsTest, CountsPerDayAndDistributorFromPlainAndGzippedRotatedLogs) {
    // UTC+14 and UTC-12 are 26 hours apart: the two servers write different days.
    const QString partner = QStringLiteral("禾屿 合作, 甲");
    // POSIX TZ strings count westwards: XXX-14 is UTC+14, and XXX+12 below is UTC-12. At 12:00 UTC
    // on the 5th the older log says 02:00 on the 6th and the newer one 00:00 on the 5th, so the
    // log called older carries the later day.
    const QByteArray older =
        serve("older.log", "XXX-14",
              {{"acme", 1}, {"acme", 1}, {"acme", 2}, {"acme", 1}, {partner, 3}, {partner, 1}, {partner, 4}},
              {QStringLiteral("?oemid=acme"), QString()});
    const QByteArray newer = serve("newer.log", "XXX+12", {{"acme", 4}, {"acme", 1}, {"", 2}});
    ASSERT_EQ(older.count('\n'), 9) << older.toStdString();
    ASSERT_EQ(newer.count('\n'), 3) << newer.toStdString();
    const QByteArray olderDay = older.left(10);
    const QByteArray newerDay = newer.left(10);
    ASSERT_NE(olderDay, newerDay);
    // ISO dates compare bytewise in calendar order; the rows expected below rely on newerDay
    // coming first.
    ASSERT_LT(newerDay, olderDay);

    // As logrotate leaves them: the current log plain, the one before compressed.
    ASSERT_TRUE(WriteFile(path("heyu-report.log"), newer));
    ASSERT_TRUE(Gzip(older, path("heyu-report.log.1.gz")));

    const test::PublishRun csv =
        RunPublish({"stats", "--csv", path("heyu-report.log.1.gz"), path("heyu-report.log")}, m_dir.path());
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // Rows go by day, then distributor, the empty one first; the partner's name is quoted for its
    // comma. The share leaves quits out: on olderDay acme has 3 verified and 1 mismatch, 3/4 =
    // 0.7500, and the partner 1 verified, 1 without digest and 1 quit, 1/2 = 0.5000.
    EXPECT_EQ(csv.out, "day,distributor,verified,mismatch,no_digest,quit,success_share\r\n" + newerDay +
                           ",,0,1,0,0,0.0000\r\n" + newerDay + ",acme,1,0,0,1,1.0000\r\n" + olderDay +
                           ",acme,3,1,0,0,0.7500\r\n" + olderDay + ",\"" + partner.toUtf8() +
                           "\",1,0,1,1,0.5000\r\n");
    // The two requests without a type are no reports.
    EXPECT_EQ(csv.err, "2 malformed line(s) skipped\n");

    // The table, files in the other order: the same counts.
    const test::PublishRun table =
        RunPublish({"stats", path("heyu-report.log"), path("heyu-report.log.1.gz")}, m_dir.path());
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const QStringList lines = QString::fromUtf8(table.out).split(u'\n', Qt::SkipEmptyParts);
    // Header, four rows, the total and the malformed count, which the table prints to standard
    // output but the CSV run to standard error.
    ASSERT_EQ(lines.size(), 7) << table.out.toStdString();
    // Splitting at two or more spaces keeps the single spaces in "1 verified" or in the partner's
    // name inside one cell.
    const auto cells = [&](int i) { return lines[i].split(QRegularExpression(QStringLiteral("\\s{2,}"))); };
    EXPECT_EQ(cells(0), QStringList({"day", "1 verified", "2 mismatch", "3 no digest", "4 quit", "success",
                                     "distributor"}));
    EXPECT_EQ(cells(3), QStringList({QString::fromLatin1(olderDay), "3", "1", "0", "0", "75.0%", "acme"}));
    EXPECT_EQ(cells(4), QStringList({QString::fromLatin1(olderDay), "1", "0", "1", "1", "50.0%", partner}));
    // The total sums both days: 1+3+1 verified, 1+1 mismatches, 1 without digest, 1+1 quits, and
    // 5/(5+2+1) = 62.5%. It has no distributor, hence six cells.
    EXPECT_EQ(cells(5), QStringList({"all", "5", "2", "1", "2", "62.5%"}));
    EXPECT_EQ(lines[6], "2 malformed line(s) skipped");
}

// A line that is no report, between two that are.
struct MalformedCase {
    const char* name;
    QByteArray (*make)(const QByteArray& report); // from a line nginx wrote
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class StatsMalformedTest : public StatsTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(StatsMalformedTest, IsCountedAndSkipped) {
    const QByteArray report = serve("report.log", "UTC", {{"acme", 1}}).trimmed();
    ASSERT_FALSE(report.isEmpty());
    const QByteArray bad = GetParam().make(report);
    // The good line after the bad one shows that reading goes on: both are counted, giving acme 2
    // verified.
    ASSERT_TRUE(WriteFile(path("mixed.log"), report + "\n" + bad + "\n" + report + "\n"));

    const test::PublishRun run = RunPublish({"stats", "--csv", path("mixed.log")}, m_dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "day,distributor,verified,mismatch,no_digest,quit,success_share\r\n" +
                           report.left(10) + ",acme,2,0,0,0,1.0000\r\n");
    EXPECT_EQ(run.err, "1 malformed line(s) skipped\n");
}

// CutShort keeps "type=" but no value. 11 begins with a valid digit, so checking one digit alone
// would accept it. mid(11) drops the ten-character date and the T after it. The long line still
// ends in a good report, which a search anywhere in the line would find. replace() works in place,
// hence the copies.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatsMalformedTest,
    ::testing::Values(
        MalformedCase{"CutShort", [](const QByteArray& r) { return r.left(r.indexOf("type=") + 5); }},
        MalformedCase{"TypeOutOfRange",
                      [](const QByteArray& r) { return QByteArray(r).replace("type=1", "type=5"); }},
        MalformedCase{"TypeOfTwoDigits",
                      [](const QByteArray& r) { return QByteArray(r).replace("type=1", "type=11"); }},
        MalformedCase{"NoUserAgent", [](const QByteArray& r) { return r.left(r.indexOf('"')).trimmed(); }},
        MalformedCase{"NoDayInFront", [](const QByteArray& r) { return r.mid(11); }},
        MalformedCase{
            "OtherFormat",
            [](const QByteArray&) {
                return QByteArray(
                    R"(127.0.0.1 - - [17/Dec/2026:16:00:00 +0000] "GET / HTTP/1.1" 200 612 "-" "curl")");
            }},
        MalformedCase{"Empty", [](const QByteArray&) { return QByteArray(); }},
        MalformedCase{"Binary",
                      [](const QByteArray&) { return QByteArray("\x00\xff\x01 oemid= type=1 \"", 15); }},
        MalformedCase{"LongerThanAnyReport",
                      [](const QByteArray& r) { return QByteArray(200000, 'x') + r; }}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(StatsTest, AFileThatCannotBeReadFailsTheRunAfterTheOthersAreCounted) {
    const QByteArray log = serve("heyu-report.log", "UTC", {{"acme", 3}});
    ASSERT_FALSE(log.isEmpty());
    // The missing file stands first, so the count for the second one shows that the run carries on
    // after the error.
    const test::PublishRun run =
        RunPublish({"stats", "--csv", path("missing.log"), path("heyu-report.log")}, m_dir.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains("cannot open " + path("missing.log").toUtf8())) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(log.left(10) + ",acme,0,0,1,0,0.0000\r\n")) << run.out.toStdString();

    // A compressed log cut short, as one still being written by the rotation: an error, and
    // whatever it held before the cut counted.
    ASSERT_TRUE(Gzip(log, path("cut.log.gz")));
    QByteArray gzip = ReadFile(path("cut.log.gz"));
    // A gzip file ends in eight bytes of checksum and length. Cutting six leaves the compressed
    // data whole and the trailer broken, so the report line can still be decoded although the read
    // ends in an error.
    ASSERT_TRUE(WriteFile(path("cut.log.gz"), gzip.left(gzip.size() - 6)));
    const test::PublishRun cut = RunPublish({"stats", "--csv", path("cut.log.gz")}, m_dir.path());
    EXPECT_EQ(cut.exitCode, 3);
    EXPECT_TRUE(cut.err.contains(path("cut.log.gz").toUtf8() + ": read error")) << cut.err.toStdString();
    EXPECT_TRUE(cut.out.endsWith(log.left(10) + ",acme,0,0,1,0,0.0000\r\n")) << cut.out.toStdString();

    // Usage errors have their own exit code: no file given, or an unknown option even with a
    // readable log.
    EXPECT_EQ(RunPublish({"stats"}, m_dir.path()).exitCode, 2);
    EXPECT_EQ(RunPublish({"stats", "--json", path("heyu-report.log")}, m_dir.path()).exitCode, 2);
}

} // namespace
} // namespace heyu
