// The package's own folder in the user's cache: a run continues what an earlier run left there,
// and the file that runs is the file that was checked, whatever is renamed or linked under its
// name meanwhile.
#include "fault_fixture.h"

#include "vsftpd_server.h"

#include "install/report.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace heyu {
namespace {

using test::FaultRunFixture;
using test::Md5Of;
using ::testing::IsEmpty;

constexpr qint64 kMiB = 1 << 20;

class PackageCacheTest : public FaultRunFixture {
public:
    std::unique_ptr<test::NginxServer> m_nginx;
};

// The first run gets one attempt only, which stalls after a MiB, and the built-in URL is gone:
// the run fails, leaving its partial package. The second run reaches the same mirror working and
// fetches only the rest.
TEST_F(PackageCacheTest, SecondRunContinuesThePartialPackage) {
    m_package = paddedPackage(4 * kMiB);
    ASSERT_TRUE(test::WriteFile(path("nginx/www/mirror/heyu_setup.exe"), m_package));
    m_nginx = std::make_unique<test::NginxServer>(path("nginx"));
    ASSERT_TRUE(m_nginx->ok());
    test::ServerProcess& proxy =
        startServer("cutting_proxy.py",
                    {"--upstream", QStringLiteral("127.0.0.1:%1").arg(m_nginx->port()), "--stall-after",
                     QString::number(kMiB), "--faulty", "1", "--tally", path("tally")});
    ASSERT_TRUE(proxy.ok());
    serveManifest({proxy.base("http") + "/mirror/heyu_setup.exe"}, Md5Of(m_package));
    Settings().defaultPackageUrl = proxy.base("http") + "/missing.exe";
    const int attempts = Settings().attemptsPerMirror;
    Settings().attemptsPerMirror = 1;
    boundTransferWaits(1);

    const test::RunOutcome first = run(path("inst/app"));
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.states, std::vector<int>{0});
    const qint64 partial = QFileInfo(CachedPackage()).size();
    EXPECT_GT(partial, kMiB / 2);
    EXPECT_LE(partial, kMiB);
    EXPECT_EQ(QFileInfo(CachedPackage()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    Settings().attemptsPerMirror = attempts;
    const test::RunOutcome second = run(path("inst/app"));
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(reportTypes(), (std::vector<int>{REPORT_MD5_MISMATCH, REPORT_MD5_MATCH}));
    // Both runs together: each byte of the package once, headers and the 404 page aside.
    const qint64 relayed = test::ReadFile(path("tally")).trimmed().toLongLong();
    EXPECT_LT(relayed, m_package.size() + 64 * 1024) << "the first run's bytes were fetched again";
    // The first progress of the second run already counts the bytes on disk.
    for (const test::RecordedMessage& m : second.messages)
        if (m.message == WM_DOWNLOAD_PROGRESS) {
            EXPECT_GE(qint64(m.lParam), partial);
            break;
        }
    EXPECT_FALSE(QFile::exists(CachedPackage()));
    EXPECT_FALSE(QFile::exists(CachedPackageRecord()));
}

// The bytes of `file` that vsftpd's log says it sent, over all its completed downloads.
qint64 BytesSent(const test::VsftpdServer& server, const QString& file) {
    const QRegularExpression done(QStringLiteral(R"(OK DOWNLOAD: Client "[^"]*", "%1", (\d+) bytes)")
                                      .arg(QRegularExpression::escape(file)));
    qint64 sent = 0;
    for (auto it = done.globalMatch(server.logText()); it.hasNext();)
        sent += it.next().captured(1).toLongLong();
    return sent;
}

// The same over the production FTP server: the first run's transfer is broken off by an FTP server
// on the mirror's port; the second run finds vsftpd there, holding the same file, and continues the
// partial package with REST, so vsftpd sends only the rest.
TEST_F(PackageCacheTest, SecondRunContinuesThePartialPackageFromVsftpd) {
    if (const QString why = test::VsftpdServer::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    m_package = paddedPackage(4 * kMiB);
    ASSERT_TRUE(test::WriteFile(path("ftp-root/mirror/heyu_setup.exe"), m_package));
    const int port = test::FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const QString base = QStringLiteral("ftp://127.0.0.1:%1").arg(port);
    serveManifest({base + "/mirror/heyu_setup.exe"}, Md5Of(m_package));
    Settings().defaultPackageUrl = base + "/missing.exe";

    test::ServerProcess& cutting =
        startServer("ftp_server.py", {"--root", path("ftp-root"), "--port", QString::number(port),
                                      "--cut-after", QString::number(kMiB)});
    ASSERT_TRUE(cutting.ok());
    const int attempts = Settings().attemptsPerMirror;
    Settings().attemptsPerMirror = 1;
    const test::RunOutcome first = run(path("inst/app"));
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.states, std::vector<int>{0});
    const qint64 partial = QFileInfo(CachedPackage()).size();
    ASSERT_GT(partial, 0);
    EXPECT_LE(partial, kMiB);
    cutting.stop();

    test::VsftpdServer vsftpd(path("vsftpd"), path("ftp-root"), port);
    ASSERT_TRUE(vsftpd.ok());
    Settings().attemptsPerMirror = attempts;
    const test::RunOutcome second = run(path("inst/app"));
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(reportTypes(), (std::vector<int>{REPORT_MD5_MISMATCH, REPORT_MD5_MATCH}));
    const QString log = vsftpd.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("\"REST %1\"").arg(partial))) << "no REST at the partial's size";
    EXPECT_EQ(BytesSent(vsftpd, "/mirror/heyu_setup.exe"), m_package.size() - partial)
        << "vsftpd did not send exactly the rest of the package:\n"
        << log.toStdString();
    EXPECT_FALSE(QFile::exists(CachedPackage()));
    EXPECT_FALSE(QFile::exists(CachedPackageRecord()));
}

// After the package was checked (the report is sent between the check and the start), another
// program renames its own script over the package's name: the checked package runs, the script
// does not.
TEST_F(PackageCacheTest, ScriptRenamedOverThePackageAfterTheCheckIsNotRun) {
    const QString marker = path("script-ran");
    ASSERT_TRUE(test::WriteFile(path("planted.sh"), ("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8()));
    ASSERT_EQ(::chmod(path("planted.sh").toUtf8().constData(), 0755), 0);
    test::ServerProcess& reports =
        startServer("http_server.py", {"--root", path("www"), "--swap-on", test::kReportPath,
                                       path("planted.sh"), CachedPackage()});
    ASSERT_TRUE(reports.ok());
    ReportBase() = reports.base("http") + test::kReportPath + "?";

    const test::RunOutcome out = run(path("inst/app"));
    ASSERT_TRUE(out.finished);
    EXPECT_FALSE(QFile::exists(path("planted.sh"))) << "the rename did happen";
    EXPECT_FALSE(QFile::exists(marker)) << "the script renamed over the package was run";
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_TRUE(QFile::exists(path("inst/app/setup-args.txt")));
}

// A link under the package's name (with a record that names this very package) is not followed:
// the file it points to stays as it was, and the package is fetched into a new file of its own.
TEST_F(PackageCacheTest, LinkPlantedUnderThePackagesNameIsNotFollowed) {
    const QString victim = path("victim");
    ASSERT_TRUE(test::WriteFile(victim, "not to be overwritten"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CachedPackage()).path()));
    ASSERT_EQ(::chmod(QFileInfo(CachedPackage()).path().toUtf8().constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(victim, CachedPackage()));
    ASSERT_TRUE(test::WriteFile(CachedPackageRecord(), ("url " + mirrorUrl() + "\nmd5 " + Md5Of(m_package) +
                                                        "\nsha256 \nsize \netag \nlast-modified \n")
                                                           .toUtf8()));

    const test::RunOutcome out = run(path("inst/app"));
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(test::ReadFile(victim), "not to be overwritten");
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
}

} // namespace
} // namespace heyu
