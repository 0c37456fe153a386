// heyu-publish check against real servers on loopback: the manifest over FTP, mirrors behind nginx
// (a good one, a stale one, a redirecting one) and one that refuses connections.
#include "nginx_server.h"
#include "publish_runner.h"

#include "loopback_peers.h"
#include "server_process.h"
#include "test_env.h"

#include "publish/mirror_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <memory>

namespace heyu {
namespace {

using test::ReadFile;
using test::RunPublish;
using test::WriteFile;

// Reproducible content that differs by seed. The low byte of i * 31 repeats every 256 bytes, so i
// >> 9 is mixed in to make the 512-byte blocks differ: with seed 1, byte 0 is 1, while byte 512 is
// 15873 & 255 = 1, xor 1 = 0.
QByteArray Bytes(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) ^ (i >> 9));
    return bytes;
}

// Gives each test its own folder with an nginx tree, an FTP tree, the package and two key pairs. A
// test calls publish() to sign a manifest into the FTP tree, then runs the check against
// manifestUrl() and reads the report.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(WriteFile(path("nginx/www/good/heyu_setup.exe"), m_package));
        ASSERT_TRUE(WriteFile(path("nginx/www/stale/heyu_setup.exe"), m_stale));
        ASSERT_TRUE(WriteFile(path("nginx/www/nohead/heyu_setup.exe"), m_package));
        ASSERT_TRUE(WriteFile(path("ftp/pub/heyu_setup.exe"), m_package));
        // This copy is the one publish() signs; it is named there without a folder because the
        // tool runs in m_dir.
        ASSERT_TRUE(WriteFile(path("heyu_setup.exe"), m_package));
        // /moved/ has no file behind it and only answers with the redirect. /nohead/ refuses HEAD
        // alone, so a GET there still gets the file written above.
        m_nginx = std::make_unique<test::NginxServer>(
            path("nginx"),
            QStringLiteral("location = /moved/heyu_setup.exe { return 302 /good/heyu_setup.exe; }\n"
                           "location /nohead/ { if ($request_method = HEAD) { return 405; } }"));
        ASSERT_TRUE(m_nginx->ok());
        m_ftp = test::StartFtpServer(path("ftp"));
        ASSERT_TRUE(m_ftp->ok());

        // keygen prints the public key on standard output, and trimming removes the line end so
        // that it can be passed to --key. Manifests are signed with publisher.key only, so the
        // second public key is a well-formed one that must not verify them.
        const test::PublishRun keygen = RunPublish({"keygen", "publisher.key"}, m_dir.path());
        ASSERT_EQ(keygen.exitCode, 0);
        m_publicKey = QString::fromLatin1(keygen.out.trimmed());
        const test::PublishRun other = RunPublish({"keygen", "other.key"}, m_dir.path());
        ASSERT_EQ(other.exitCode, 0);
        m_otherKey = QString::fromLatin1(other.out.trimmed());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString nginxUrl(const QString& folder) const {
        return m_nginx->base() + "/" + folder + "/heyu_setup.exe";
    }
    // Names the file publish() writes: the server's root is the ftp folder, so this is
    // ftp/Skin/dlheyu.txt on disk.
    QString manifestUrl() const { return m_ftp->base("ftp") + "/Skin/dlheyu.txt"; }

    // Writes the signed manifest for `mirrors` where the FTP server serves it.
    void publish(const QStringList& mirrors) {
        QStringList args{
            "manifest", "--package", "heyu_setup.exe",           "--sign", "publisher.key", "--expires",
            "7",        "-o",        path("ftp/Skin/dlheyu.txt")};
        // The order given here becomes the order of the rows in the report, which the tests index
        // by position.
        for (const QString& m : mirrors)
            args << "--mirror" << m;
        // Made here and not in SetUp, so a test that never calls publish() has no manifest to
        // fetch.
        ASSERT_TRUE(QDir().mkpath(path("ftp/Skin")));
        // A failed ASSERT returns from publish() only; the calling test carries on and its later
        // checks fail as well.
        const test::PublishRun run = RunPublish(args, m_dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }

    // The callers expect exit code 0 when every mirror is good and 1 when some mirror is not.
    // Output that is not JSON is reported here and yields an empty object, so later lookups find
    // nothing instead of crashing.
    QJsonObject checkJson(const QStringList& extra, int expectedExit) {
        const test::PublishRun run =
            RunPublish(QStringList{"check", manifestUrl(), "--json", "--timeout", "5"} + extra, m_dir.path());
        EXPECT_EQ(run.exitCode, expectedExit) << run.err.toStdString();
        // Standard error is no terminal here: no progress line.
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
        return doc.object();
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the servers
    // must be gone before the folder they serve from is removed.
    QTemporaryDir m_dir;
    const QByteArray m_package = Bytes(400000, 1);
    const QByteArray m_stale = Bytes(390000, 2); // an older package: other bytes, other size
    std::unique_ptr<test::NginxServer> m_nginx;
    std::unique_ptr<test::ServerProcess> m_ftp;
    test::RefusingPort m_dead;
    QString m_publicKey;
    QString m_otherKey;
};

// The mirror RankByLatency puts first: the smallest connect time, the first in manifest order among
// equal ones, unreachable ones last.
int FastestRow(const QJsonArray& mirrors) {
    // Works from the reported times because the real ones vary from run to run. The strict
    // comparison keeps the earlier row on a tie: times of 0.4, 0.2, null and 0.2 give row 1. With
    // no reachable mirror the answer is row 0.
    int best = -1;
    double bestMs = std::numeric_limits<double>::infinity();
    for (int i = 0; i < mirrors.size(); ++i) {
        const QJsonValue ms = mirrors[i].toObject()[u"connect_ms"_qs];
        if (!ms.isNull() && ms.toDouble() < bestMs) {
            bestMs = ms.toDouble();
            best = i;
        }
    }
    return best < 0 ? 0 : best;
}

TEST_F(CheckTest, OneRowPerMirrorAndTheMirrorTheInstallerWouldChoose) {
    // Fixes the rows as 0 stale, 1 good, 2 dead and 3 moved. One good mirror is not enough for
    // exit code 0.
    publish({nginxUrl("stale"), nginxUrl("good"), m_dead.url("http", "heyu_setup.exe"), nginxUrl("moved")});
    const QJsonObject result = checkJson({"--key", m_publicKey}, 1);
    const QJsonArray mirrors = result[u"mirrors"_qs].toArray();
    ASSERT_EQ(mirrors.size(), 4);

    const QJsonObject stale = mirrors[0].toObject();
    EXPECT_EQ(stale[u"url"_qs].toString(), nginxUrl("stale"));
    EXPECT_GE(stale[u"connect_ms"_qs].toDouble(-1), 0.0);
    EXPECT_EQ(stale[u"status"_qs].toString(), "HTTP 200");
    EXPECT_EQ(stale[u"size"_qs].toInteger(), m_stale.size());
    EXPECT_EQ(stale[u"md5"_qs].toString(), "mismatch");
    EXPECT_EQ(stale[u"signature"_qs].toString(), "size-differs");
    EXPECT_FALSE(stale[u"ok"_qs].toBool());

    const QJsonObject good = mirrors[1].toObject();
    EXPECT_EQ(good[u"status"_qs].toString(), "HTTP 200");
    EXPECT_EQ(good[u"size"_qs].toInteger(), m_package.size());
    EXPECT_EQ(good[u"md5"_qs].toString(), "match");
    EXPECT_EQ(good[u"signature"_qs].toString(), "valid");
    EXPECT_TRUE(good[u"redirect"_qs].isNull());
    EXPECT_TRUE(good[u"ok"_qs].toBool());
    EXPECT_TRUE(good[u"problem"_qs].isNull());

    const QJsonObject dead = mirrors[2].toObject();
    EXPECT_TRUE(dead[u"connect_ms"_qs].isNull());
    EXPECT_EQ(dead[u"status"_qs].toString(), "unreachable");
    EXPECT_TRUE(dead[u"size"_qs].isNull());
    EXPECT_FALSE(dead[u"ok"_qs].toBool());

    // The installer does not follow the redirect: it would get nginx's 302 page.
    const QJsonObject moved = mirrors[3].toObject();
    EXPECT_EQ(moved[u"status"_qs].toString(), "HTTP 302");
    EXPECT_EQ(moved[u"redirect"_qs].toString(), nginxUrl("good"));
    EXPECT_EQ(moved[u"md5"_qs].toString(), "mismatch");
    EXPECT_FALSE(moved[u"ok"_qs].toBool());
    EXPECT_TRUE(moved[u"problem"_qs].toString().contains("redirect"));

    // The choice goes by connect time alone, so the stale or the redirecting mirror may rightly be
    // the chosen one, even though its row is not ok.
    EXPECT_EQ(result[u"chosen"_qs].toInt(-1), FastestRow(mirrors));
    // Checked apart from FastestRow, so that a time wrongly reported for the dead mirror cannot
    // make both sides agree on it.
    EXPECT_NE(result[u"chosen"_qs].toInt(-1), 2);
    EXPECT_FALSE(result[u"all_ok"_qs].toBool());

    // Every mirror that answered was downloaded whole, as an installation would.
    const QByteArray log = ReadFile(path("nginx/logs/access.log"));
    // The number after the status is the count of body bytes sent, so 400000 shows that the
    // transfer was not cut short.
    EXPECT_TRUE(log.contains("\"GET /good/heyu_setup.exe HTTP/1.1\" 200 400000")) << log.toStdString();
    EXPECT_TRUE(log.contains("\"GET /stale/heyu_setup.exe HTTP/1.1\" 200 390000")) << log.toStdString();
}

TEST_F(CheckTest, TheTableNamesTheChoiceAndTheFailures) {
    publish({m_dead.url("http", "heyu_setup.exe"), nginxUrl("stale"), nginxUrl("good")});
    const test::PublishRun run =
        RunPublish({"check", manifestUrl(), "--key", m_publicKey, "--timeout", "5"}, m_dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const QString table = QString::fromUtf8(run.out);
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << table.toStdString();
    EXPECT_TRUE(lines[0].contains("connect") && lines[0].contains("signature")) << table.toStdString();
    // A dot does not match a line end here, so the dash, the status, the "no" and the URL must all
    // stand in the same row.
    EXPECT_TRUE(table.contains(QRegularExpression(
        " 0 -\\s+unreachable .* no\\s+" + QRegularExpression::escape(m_dead.url("http", "heyu_setup.exe")))))
        << table.toStdString();
    EXPECT_TRUE(
        table.contains(QRegularExpression(" 2 [0-9.]+ ms\\s+HTTP 200\\s+400000\\s+match\\s+valid\\s+yes\\s+" +
                                          QRegularExpression::escape(nginxUrl("good")))))
        << table.toStdString();
    // Rows 1 and 2 sit on the same nginx and either may connect faster, so both are accepted; row
    // 0 refuses connections and must not be named.
    EXPECT_TRUE(table.contains(QRegularExpression("installer would choose: [12] http://")))
        << table.toStdString();
    EXPECT_TRUE(table.contains("2 of 3 mirrors do not give a verified installation")) << table.toStdString();
}

// A long libcurl message keeps every column where the header puts it (the whole message on a line
// of its own), and a URL's control characters reach the terminal only as escapes.
TEST(CheckTable, ColumnsHoldAndControlCharactersAreEscaped) {
    // Filled in by hand, with no server involved, so that the widths and characters are exactly
    // the awkward ones.
    publish::CheckResult result;
    publish::MirrorRow cut;
    cut.index = 0;
    cut.url = QStringLiteral("http://a.example/\x1b]0;owned\x07\x1b[2J\u009b31mred.exe");
    cut.latency = 1234567;
    cut.status = QStringLiteral("Failure when receiving data from the peer");
    cut.md5 = publish::Md5Verdict::Match;
    cut.size = 400000;
    cut.ok = true;
    publish::MirrorRow good;
    good.index = 1;
    good.url = QStringLiteral("http://b.example/heyu_setup.exe");
    good.latency = 3600000000000; // the longest connect a --timeout allows
    good.status = QStringLiteral("HTTP 200");
    good.statusOk = true;
    good.size = 400000;
    good.md5 = publish::Md5Verdict::Mismatch;
    good.problem = QStringLiteral("MD5 differs");
    result.rows = {cut, good};
    result.chosen = 0;

    const QString table = publish::FormatTable(result, publish::CheckOptions{});
    // The control category covers U+0080 to U+009F as well as the range below the space, so the
    // one-character form of the escape sequence is caught too.
    for (const QChar c : table)
        EXPECT_TRUE(c == u'\n' || c.category() != QChar::Other_Control)
            << "control character U+" << std::hex << int(c.unicode()) << " in\n"
            << table.toStdString();
    // The doubled backslashes stand for visible text: each control character must come out spelled
    // as a backslash, an x and its hex digits.
    EXPECT_TRUE(table.contains(QStringLiteral("http://a.example/\\x1b]0;owned\\x07\\x1b[2J\\x9b31mred.exe")))
        << table.toStdString();

    const QStringList lines = table.split(u'\n');
    const qsizetype urlColumn = lines[0].indexOf(QStringLiteral("url"));
    ASSERT_GT(urlColumn, 0);
    int rows = 0;
    for (const QString& line : lines) {
        // Rows are known by their index at the start; the line holding the long status begins with
        // three spaces and is skipped.
        if (!line.startsWith(QStringLiteral(" 0 ")) && !line.startsWith(QStringLiteral(" 1 ")))
            continue;
        ++rows;
        EXPECT_EQ(line.indexOf(QStringLiteral("http://")), urlColumn) << table.toStdString();
        // The word depends on the row because "mismatch" contains "match": searching row 1 for the
        // shorter word would hit three characters too far right.
        EXPECT_EQ(line.indexOf(line.startsWith(u" 0") ? QStringLiteral("match") : QStringLiteral("mismatch")),
                  lines[0].indexOf(QStringLiteral("md5")))
            << table.toStdString();
    }
    // Without this count the loop could match no line at all and the alignment checks would pass
    // unseen.
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("   status: Failure when receiving data from the peer")))
        << table.toStdString();
}

// Which keys the check trusts decides the signature verdict, as the build's keys decide the
// installer's.
struct KeyRow {
    const char* name;
    // A function and not a fixed list, because the keys are generated in SetUp, after the rows
    // have been registered.
    std::function<QStringList(const QString& right, const QString& other)> args;
    int exitCode;
    const char* verdict; // null: not checked
};

void PrintTo(const KeyRow& row, std::ostream* os) {
    *os << row.name;
}

class CheckKeys : public CheckTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(CheckKeys, EveryMirrorGoodOverHttpAndFtp) {
    const KeyRow& row = GetParam();
    // The same package is offered through both protocols, so a verdict that depended on the
    // transport would show up as a difference between the rows.
    publish({nginxUrl("good"), m_ftp->base("ftp") + "/pub/heyu_setup.exe"});
    const QJsonObject result = checkJson(row.args(m_publicKey, m_otherKey), row.exitCode);
    const QJsonArray mirrors = result[u"mirrors"_qs].toArray();
    ASSERT_EQ(mirrors.size(), 2);
    EXPECT_TRUE(mirrors[1].toObject()[u"status"_qs].toString().startsWith("FTP "))
        << mirrors[1].toObject()[u"status"_qs].toString().toStdString();
    for (const QJsonValue& m : mirrors) {
        const QJsonObject o = m.toObject();
        EXPECT_EQ(o[u"md5"_qs].toString(), "match");
        EXPECT_EQ(o[u"size"_qs].toInteger(), m_package.size());
        if (row.verdict)
            EXPECT_EQ(o[u"signature"_qs].toString(), row.verdict);
        else
            EXPECT_TRUE(o[u"signature"_qs].isNull());
    }
    // The flag in the report and the exit code must tell the same story, whichever keys were
    // given.
    EXPECT_EQ(result[u"all_ok"_qs].toBool(), row.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckKeys,
    ::testing::Values(KeyRow{"RightKey",
                             [](const QString& r, const QString&) {
                                 return QStringList{"--key", r};
                             },
                             0, "valid"},
                      KeyRow{"WrongKey",
                             [](const QString&, const QString& o) {
                                 return QStringList{"--key", o};
                             },
                             1, "bad-signature"},
                      KeyRow{"EitherOfTwoKeys",
                             [](const QString& r, const QString& o) {
                                 // The wrong key comes first, so one that fails must not end the
                                 // search.
                                 return QStringList{"--key", o + ";" + r};
                             },
                             0, "valid"},
                      KeyRow{"RepeatedKeyOption",
                             [](const QString& r, const QString& o) {
                                 return QStringList{"--key", o, "--key", r};
                             },
                             0, "valid"},
                      // A build without keys: the installer ignores [Sign] and trusts the MD5 alone.
                      KeyRow{"NoKey", [](const QString&, const QString&) { return QStringList{}; }, 0,
                             nullptr}),
    [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

TEST_F(CheckTest, QuickAsksForTheSizeAndDownloadsNothing) {
    publish({nginxUrl("stale"), nginxUrl("good"), m_dead.url("http", "heyu_setup.exe"), nginxUrl("moved")});
    const QJsonObject result = checkJson({"--key", m_publicKey, "--quick"}, 1);
    const QJsonArray mirrors = result[u"mirrors"_qs].toArray();
    ASSERT_EQ(mirrors.size(), 4);
    // The server's answer to HEAD supplies this size, which is enough to expose the stale mirror
    // without fetching it.
    EXPECT_EQ(mirrors[0].toObject()[u"size"_qs].toInteger(), m_stale.size());
    EXPECT_TRUE(mirrors[0].toObject()[u"problem"_qs].toString().contains("size differs"));
    EXPECT_FALSE(mirrors[0].toObject()[u"ok"_qs].toBool());
    EXPECT_EQ(mirrors[1].toObject()[u"size"_qs].toInteger(), m_package.size());
    // Reported although no package byte was fetched, so under --quick this verdict does not vouch
    // for the content; the MD5, which needs the content, stays null.
    EXPECT_EQ(mirrors[1].toObject()[u"signature"_qs].toString(), "valid");
    EXPECT_TRUE(mirrors[1].toObject()[u"md5"_qs].isNull());
    EXPECT_TRUE(mirrors[1].toObject()[u"ok"_qs].toBool());
    EXPECT_FALSE(mirrors[2].toObject()[u"ok"_qs].toBool());
    EXPECT_EQ(mirrors[3].toObject()[u"status"_qs].toString(), "HTTP 302");
    EXPECT_FALSE(mirrors[3].toObject()[u"ok"_qs].toBool());

    const QByteArray log = ReadFile(path("nginx/logs/access.log"));
    EXPECT_TRUE(log.contains("\"HEAD /good/heyu_setup.exe")) << log.toStdString();
    // Covers every mirror at once: a single GET in the log, even to the redirecting one, fails the
    // test.
    EXPECT_FALSE(log.contains("\"GET ")) << log.toStdString();
}

// The installer only ever downloads: a server that refuses requests without body still serves it.
TEST_F(CheckTest, AMirrorThatRefusesHeadIsJudgedByWhatItDelivers) {
    publish({nginxUrl("nohead")});
    const QJsonObject result = checkJson({"--key", m_publicKey}, 0);
    const QJsonObject row = result[u"mirrors"_qs].toArray()[0].toObject();
    // The status column keeps the answer to HEAD, while the MD5 and the signature are judged on
    // the download that followed. A 405 therefore does not keep the row from being ok.
    EXPECT_EQ(row[u"status"_qs].toString(), "HTTP 405");
    EXPECT_EQ(row[u"md5"_qs].toString(), "match");
    EXPECT_EQ(row[u"signature"_qs].toString(), "valid");
    EXPECT_TRUE(row[u"ok"_qs].toBool());
}

TEST_F(CheckTest, AManifestThatCannotBeHadIsAnError) {
    // The FTP server is running but the file is not there, and the failed fetch surfaces as a
    // manifest without mirrors.
    const test::PublishRun missing =
        RunPublish({"check", manifestUrl(), "--timeout", "5"}, m_dir.path()); // nothing published yet
    // Set apart from 1, which reports mirrors that were checked and found bad; here no mirror
    // could be checked.
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.err.contains("lists no mirror")) << missing.err.toStdString();
    const test::PublishRun noFile = RunPublish({"check", path("none.txt")}, m_dir.path());
    EXPECT_EQ(noFile.exitCode, 3);
    EXPECT_TRUE(noFile.err.contains("none.txt")) << noFile.err.toStdString();
}

TEST_F(CheckTest, ALocalManifestFileIsReadTheSameWay) {
    publish({nginxUrl("good")});
    // Reads the file the FTP server would have served; the mirror it lists is still contacted over
    // HTTP.
    const test::PublishRun run =
        RunPublish({"check", path("ftp/Skin/dlheyu.txt"), "--key", m_publicKey, "--json"}, m_dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    // The expected answer is 0, so the default has to be something else or a missing field would
    // pass as row 0.
    EXPECT_EQ(result[u"chosen"_qs].toInt(-1), 0);
    EXPECT_TRUE(result[u"all_ok"_qs].toBool());
}

} // namespace
} // namespace heyu
