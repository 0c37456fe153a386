// The run log of whole headless installations: what support reads after a run, and libcurl's
// trace there instead of on standard error.
#include "install_run_fixture.h"

#include "install/report.h"
#include "platform/run_log.h"
#include "platform/unique_fd.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace heyu {
namespace {

using test::InstallRunFixture;
using test::Md5Of;
using test::ReadFile;

// Standard error goes to a file while the object lives (the setup program's too).
class StderrCapture {
public:
    explicit StderrCapture(const QString& file)
        : m_saved(::dup(STDERR_FILENO)),
          m_file(::open(file.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
        // Text still buffered belongs to the old target, so it must leave before the descriptor is
        // switched.
        std::fflush(stderr);
        // Replacing descriptor 2 itself, and not just the stderr stream, also catches output
        // written by libraries and by child processes, which inherit it. The copy made by dup2
        // does not carry the close-on-exec flag of m_file.
        m_ok = m_saved && m_file && ::dup2(m_file.get(), STDERR_FILENO) >= 0;
    }
    ~StderrCapture() {
        // Flushed first, so that the last captured text still lands in the file and not on the
        // restored standard error.
        std::fflush(stderr);
        if (m_ok)
            ::dup2(m_saved.get(), STDERR_FILENO);
    }
    bool ok() const { return m_ok; }

private:
    UniqueFd m_saved;
    UniqueFd m_file;
    bool m_ok = false;
};

class RunLogFixture : public InstallRunFixture {
public:
    void SetUp() override {
        InstallRunFixture::SetUp();
        // The variable must be set before the log is opened, since it decides the folder. Any log
        // left open from before is closed first, and the assertion then checks that the new one
        // really lies under the test's own folder.
        m_stateEnv = std::make_unique<test::ScopedEnv>("XDG_STATE_HOME", path("state"));
        CloseRunLog();
        m_log = OpenRunLog();
        ASSERT_TRUE(m_log.startsWith(path("state/heyu-setup/"))) << m_log.toStdString();
    }
    void TearDown() override {
        InstallRunFixture::TearDown(); // the worker has ended: nobody writes any more
        CloseRunLog();
    }

    // The log's lines without their stamps.
    QStringList texts() const {
        // A line such as "  0.012345 [4711] stage setup run" becomes "stage setup run". Tests that
        // need the number in brackets, the thread's id, read the raw file instead.
        static const QRegularExpression stamp(QStringLiteral(R"(^ *\d+\.\d{6} \[\d+\] )"));
        QStringList out;
        for (const QString& line : QString::fromUtf8(ReadFile(m_log)).split(u'\n', Qt::SkipEmptyParts))
            out.push_back(QString(line).remove(stamp));
        return out;
    }

    std::unique_ptr<test::ScopedEnv> m_stateEnv;
    QString m_log;
};

// One installation and what its log must show. A null arrange runs the fixture as it was set up.
struct LogRow {
    const char* name;
    std::function<void(InstallRunFixture&)> arrange;
    // Regular expressions, each matching a whole line after the line the one before matched; "@"
    // stands for the test's folder, "@http" and "@ftp" for the servers' bases.
    std::vector<const char*> inOrder;
    // Plain pieces of text, not patterns: "@" is not expanded, and a hit anywhere in the log fails
    // the test.
    std::vector<const char*> absent;
};

void PrintTo(const LogRow& row, std::ostream* os) {
    *os << row.name;
}

class RunLogContentTest : public RunLogFixture, public ::testing::WithParamInterface<LogRow> {};

TEST_P(RunLogContentTest, StagesSourcesVerdictAndOutcomeAreLoggedAndTheTraceLeavesStderr) {
    const LogRow& row = GetParam();
    if (row.arrange)
        row.arrange(*this);
    test::RunOutcome out;
    const QString stderrFile = path("stderr.txt");
    {
        StderrCapture capture(stderrFile);
        ASSERT_TRUE(capture.ok());
        // A control line: if it reaches the file, the missing trace lines below mean something.
        // Without it a capture that did not work would pass unnoticed.
        std::fputs("capture works\n", stderr);
        out = run(path("inst/app"));
    }
    // Checked only after the capture has ended, so that failure messages appear on the real
    // standard error.
    ASSERT_TRUE(out.finished);

    const QByteArray err = ReadFile(stderrFile);
    EXPECT_TRUE(err.contains("capture works"));
    // Typical pieces of libcurl's verbose output: HTTP request and response lines, connection
    // notes, and the FTP login and closing reply.
    for (const char* trace : {"> GET ", "< HTTP/", "* Connected to", "> USER ", "< 226"})
        EXPECT_FALSE(err.contains(trace)) << trace << " on stderr:\n" << err.toStdString();

    // The longer marks must be replaced first; a bare "@" handled earlier would turn "@http" into
    // the folder followed by "http". Escaping keeps the dots and other special characters of the
    // inserted text literal.
    const auto expand = [&](const char* pattern) {
        return QString::fromUtf8(pattern)
            .replace("@http", QRegularExpression::escape(m_http->base("http")))
            .replace("@ftp", QRegularExpression::escape(m_ftp->base("ftp")))
            .replace("@", QRegularExpression::escape(m_dir.path()));
    };
    const QStringList lines = texts();
    qsizetype at = 0;
    for (const char* pattern : row.inOrder) {
        const QRegularExpression re(QStringLiteral("^") + expand(pattern) + QStringLiteral("$"));
        ASSERT_TRUE(re.isValid()) << pattern;
        const qsizetype found = lines.indexOf(re, at);
        ASSERT_GE(found, 0) << "no line matching " << pattern << " after line " << at << " of\n"
                            << lines.join(u'\n').toStdString();
        at = found + 1;
    }
    const QString whole = lines.join(u'\n');
    for (const char* text : row.absent)
        EXPECT_FALSE(whole.contains(QString::fromUtf8(text))) << text;
}

// The lines of every run whose manifest, listing one mirror, comes from the FTP server; then `rest`.
std::vector<const char*> AfterManifest(std::initializer_list<const char*> rest) {
    // The patterns are matched in order, so these must stay in the sequence in which a run logs
    // them. The masked PASS line also fixes that the FTP password does not appear in the trace.
    std::vector<const char*> all{
        R"(stage folder: @/inst/app/)",
        R"(stage package: @/cache/heyu-setup/heyusetup\.exe)",
        R"(stage mirror selection)",
        R"(download @ftp/Skin/dlheyu\.txt into @/tmp/mdl.*\.tmp)",
        R"(> USER anonymous)",
        R"(> PASS \*\*\*\*)",
        R"(< 226 .*)",
        R"(transfer ended: No error \(libcurl 0\), FTP reply 226, \d+ bytes received of .* ms)",
        R"(manifest @ftp/Skin/dlheyu\.txt lists 1 mirror\(s\))"};
    // Only pointers are copied, which is enough because the callers pass string literals, and
    // those live as long as the program.
    all.insert(all.end(), rest);
    return all;
}

// In the patterns \1 demands the same text again: the bytes received must equal the bytes
// announced, and the digest of the package must equal the expected one. Each pattern is compiled
// separately, so its groups count from 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunLogContentTest,
    ::testing::Values(
        LogRow{
            "DigestMatches",
            nullptr,
            AfterManifest(
                {R"(probe @http/mirror/heyu_setup\.exe: \d+\.\d{3} ms)",
                 R"(mirror chosen \(the fastest of the manifest\): @http/mirror/heyu_setup\.exe, )"
                 R"(latency \d+\.\d{3} ms, expected MD5 "[0-9a-f]{32}")",
                 R"(stage download, check and report)",
                 R"(download @http/mirror/heyu_setup\.exe into @/cache/heyu-setup/heyusetup\.exe)",
                 R"(> GET /mirror/heyu_setup\.exe HTTP/1\.1)", R"(< HTTP/1\.[01] 200 .*)",
                 R"(transfer ended: No error \(libcurl 0\), HTTP status 200, (\d+) bytes received of \1, .* ms)",
                 R"(attempt 1 at @http/mirror/heyu_setup\.exe from byte 0: complete, \d+ bytes received)",
                 R"(digest of the package: ([0-9a-f]{32}), expected "\1")",
                 R"(digest verdict: the digests match \(report type 1\))",
                 R"(report type 1: @http/webClient/client/onlineDownLoadAction\.do\?oemid=0&type=1)",
                 R"(transfer ended: No error \(libcurl 0\), HTTP status \d{3}, .*)",
                 R"(WM_INSTALL_STATE -1 sent)", R"(stage setup run)",
                 R"(setup program @/cache/heyu-setup/heyusetup\.exe /S /D=@/inst/app/: exited with code 0)",
                 R"(WM_INSTALL_STATE 1 sent)", R"(outcome: installed)"}),
            {"ftp@example.com"}},
        LogRow{
            "ErrorPageWithDigestKnown",
            [](InstallRunFixture& f) {
                // The mirror and the built-in URL both have to be missing, or the second source
                // would deliver the package. The digest in the manifest is what makes this report
                // type 2; without one, a run that fetches nothing reports type 3.
                f.serveManifest({f.m_http->base("http") + "/mirror/missing.exe"}, Md5Of(f.m_package));
                Settings().defaultPackageUrl = f.m_http->base("http") + "/missing.exe";
            },
            AfterManifest(
                {R"(download @http/mirror/missing\.exe into @/cache/heyu-setup/heyusetup\.exe)",
                 R"(< HTTP/1\.[01] 404 .*)",
                 R"(transfer ended: HTTP response code said error \(libcurl 22\), HTTP status 404, .*)",
                 R"(attempt 1 at @http/mirror/missing\.exe from byte 0: refused by the server, 0 bytes received)",
                 R"(trying the next source: @http/missing\.exe)",
                 R"(download @http/missing\.exe into @/cache/heyu-setup/heyusetup\.exe)",
                 R"(attempt 1 at @http/missing\.exe from byte 0: refused by the server, 0 bytes received)",
                 R"(no package was fetched \(report type 2\))", R"(report type 2: .*&type=2)",
                 R"(WM_INSTALL_STATE 0 sent)", R"(outcome: failed, no server delivered the package)"}),
            // the error page is body data; no setup run
            {"<html><body>404", "stage setup run", "setup program"}},
        // A mirror listed with its credentials: the password never reaches the log ("\x40" is '@').
        LogRow{
            "MirrorWithCredentials",
            [](InstallRunFixture& f) {
                // The digest is the right one, so the run goes on through probe, choice and
                // download, and the masking is checked at each of these steps as well as in the
                // Authorization header.
                f.serveManifest({f.mirrorUrl().replace("http://", "http://mirror:s3cret@")},
                                Md5Of(f.m_package));
            },
            AfterManifest(
                {R"(probe http://mirror:\*\*\*\*\x40127\.0\.0\.1:\d+/mirror/heyu_setup\.exe: .*)",
                 R"(mirror chosen \(the fastest of the manifest\): )"
                 R"(http://mirror:\*\*\*\*\x40127\.0\.0\.1:\d+/mirror/heyu_setup\.exe, .*)",
                 R"(download http://mirror:\*\*\*\*\x40127\.0\.0\.1:\d+/mirror/heyu_setup\.exe into .*)",
                 R"(> Authorization: \*\*\*\*)", R"(digest verdict: the digests match \(report type 1\))"}),
            {"s3cret", "bWlycm9yOnMzY3JldA"}},
        LogRow{"SetupExitsWithNonzeroCode",
               [](InstallRunFixture& f) {
                   // The failing package is listed with its own digest, so the check passes and
                   // the exit code 3 is the only thing that can make the run fail.
                   const QByteArray failing = ReadFile(test::SampleSetupFailPath());
                   f.servePackage("mirror/heyu_setup.exe", failing);
                   f.serveManifest({f.mirrorUrl()}, Md5Of(failing));
               },
               AfterManifest({R"(digest verdict: the digests match \(report type 1\))",
                              R"(setup program .*: exited with code 3)", R"(WM_INSTALL_STATE 0 sent)",
                              R"(outcome: failed, the setup program failed)"}),
               {}},
        // No digest and a transfer cut short: the verdict does not claim the package runs.
        // Every source breaks off: with no digest nothing incomplete is run.
        LogRow{"TransferBrokenOffWithNoDigest",
               [](InstallRunFixture& f) {
                   // Both sources carry the cut, since a complete transfer from the second would
                   // be run even without a digest, as the row after this one shows. The null text
                   // stands for a manifest without a digest.
                   f.serveManifest({f.mirrorUrl("?cut=4096")}, QString());
                   Settings().defaultPackageUrl = f.m_http->base("http") + "/heyu_setup.exe?cut=4096";
               },
               AfterManifest(
                   {R"(attempt 1 at @http/mirror/heyu_setup\.exe\?cut=4096 from byte 0: broken off, .*)",
                    R"(trying the next source: @http/heyu_setup\.exe\?cut=4096)",
                    R"(no package was fetched \(report type 3\))", R"(WM_INSTALL_STATE 0 sent)",
                    R"(outcome: failed, no server delivered the package)"}),
               {"run unchecked", "stage setup run"}},
        LogRow{"UpdateServerUnreachable",
               [](InstallRunFixture& f) {
                   // Kept in the fixture and not in this lambda, because the port has to go on
                   // refusing connections during the run, which starts after the lambda has
                   // returned.
                   f.m_refusing = std::make_unique<test::RefusingPort>();
                   // Without a manifest there are neither mirrors nor a digest. The run falls back
                   // to the built-in URL and still installs, because the transfer is complete.
                   Settings().manifestUrl = f.m_refusing->url("ftp", "Skin/dlheyu.txt");
               },
               {R"(stage mirror selection)", R"(download ftp://127\.0\.0\.1:\d+/Skin/dlheyu\.txt into .*)",
                R"(transfer ended: Couldn't connect to server \(libcurl 7\), FTP reply 0, 0 bytes .*)",
                R"(manifest ftp://.* lists 0 mirror\(s\))",
                R"(mirror chosen \(the built-in URL\): @http/heyu_setup\.exe, latency \d+\.\d{3} ms, )"
                R"(expected MD5 "")",
                R"(download @http/heyu_setup\.exe into .*)",
                R"(digest verdict: no expected digest, only a complete transfer is run \(report type 3\))",
                R"(setup program .*: exited with code 0)", R"(outcome: installed)"},
               {}}),
    [](const ::testing::TestParamInfo<LogRow>& info) { return std::string(info.param.name); });

TEST_F(RunLogFixture, ProbesOfEveryMirrorAreLogged) {
    m_refusing = std::make_unique<test::RefusingPort>();
    // One mirror that refuses and one that answers, so that both kinds of probe line come from a
    // single choice.
    serveManifest({m_refusing->url("http", "dead.exe"), mirrorUrl()}, Md5Of(m_package));
    ASSERT_TRUE(run(path("inst/app")).finished);

    // The raw log is used here because the patterns start at the bracket that closes the stamp,
    // which ties "probe" to the beginning of the message.
    const QString log = QString::fromUtf8(ReadFile(m_log));
    const QString refused = QRegularExpression::escape(m_refusing->url("http", "dead.exe"));
    // Refused at once, or called off should the live mirror have answered first on a busy machine.
    EXPECT_TRUE(log.contains(QRegularExpression(
        R"(\] probe )" + refused + ": (unreachable|called off, the choice was already certain)\n")));
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\] probe )" + QRegularExpression::escape(mirrorUrl()) +
                                                R"(: \d+\.\d{3} ms\n)")));
}

// With mirrors listed, the built-in URL's probe is called off once the choice is certain, and may
// end before it has logged anything; with none, the choice waits for it, so its line is certain.
TEST_F(RunLogFixture, TheBuiltInUrlIsProbedOnAThreadOfItsOwn) {
    // An empty mirror list leaves the built-in URL as the only candidate.
    serveManifest({}, Md5Of(m_package));
    ASSERT_TRUE(run(path("inst/app")).finished);

    const QString log = QString::fromUtf8(ReadFile(m_log));
    const QString builtIn = QRegularExpression::escape(m_http->base("http")) + R"(/heyu_setup\.exe)";
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\] probe )" + builtIn + R"(: \d+\.\d{3} ms\n)")));
    // The group closes only in the last piece, so the alternatives are the stage line and the
    // complete probe line of the built-in URL. The first capture is the thread id in front of
    // either.
    const QRegularExpression thread(R"(\[(\d+)\] (stage mirror selection|probe )" + builtIn + ":)");
    QStringList threads;
    for (auto it = thread.globalMatch(log); it.hasNext();)
        threads.push_back(it.next().captured(1));
    // Exactly one stage line and one probe line are expected. The check has to stop the test on a
    // mismatch, because both elements are indexed next.
    ASSERT_EQ(threads.size(), 2);
    EXPECT_NE(threads[0], threads[1]);
}

TEST_F(RunLogFixture, CancelReportFromTheUserInterfaceThreadIsLogged) {
    // Called directly, with no installation running. The call returns after the request has ended,
    // so both of its lines can be looked for at once.
    ReportInstall(REPORT_CANCELLED, QStringLiteral("oem 7"));
    const QStringList lines = texts();
    EXPECT_TRUE(lines.contains(m_http->base("http").prepend("report type 4: ") +
                               "/webClient/client/onlineDownLoadAction.do?oemid=oem%207&type=4"));
    // Any three-digit status will do, since the line only has to show that the transfer ended
    // without a libcurl error.
    EXPECT_TRUE(lines.indexOf(QRegularExpression(
                    R"(^transfer ended: No error \(libcurl 0\), HTTP status \d{3}, .*)")) >= 0);
    // Needs the raw file, since texts() strips the thread id. A match with this thread's own id
    // shows that the caller logged the line and no helper thread did.
    EXPECT_TRUE(
        QString::fromUtf8(ReadFile(m_log)).contains(QStringLiteral("[%1] report type 4").arg(::gettid())));
}

} // namespace
} // namespace heyu
