// Quitting while the worker runs, in an installer process of its own: the process must end on its
// own while the worker is still held wherever it is, without a crash; a confirmed quit from the
// progress page sends the cancel report first, closing the window sends nothing.
#include "shell_fixture.h"

#include "install/report.h"
#include "install/report_settings.h"
#include "loopback_peers.h"
#include "shell/banner_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

namespace heyu::test {
namespace {

class QuitWhileInstalling;

struct QuitRow {
    const char* name;
    const char* stage; // where the worker is when the user quits
    bool closeWindow;  // the window's close button instead of the progress page's quit
    // Starts the servers and returns the built-in package URL the run should use.
    std::function<QString(QuitWhileInstalling&)> arrange;
    // What shows that the worker was still held when the process ended.
    std::function<void(QuitWhileInstalling&, const QString& folder)> check;
};

void PrintTo(const QuitRow& row, std::ostream* os) {
    *os << row.name;
}

class QuitWhileInstalling : public ShellFixture, public ::testing::WithParamInterface<QuitRow> {
public:
    using ShellFixture::Manifest;
    using ShellFixture::Path;
    using ShellFixture::ReportsOfType;
    using ShellFixture::SamplePackage;
    using ShellFixture::StartServers;

    // Requests for the package file in the HTTP server's log.
    bool PackageRequested() const { return ReadFile(Path("http.log")).contains("\"/heyu_setup.exe\""); }
    QString Gate() const { return Path("gate"); }

    std::unique_ptr<BlackholeListener> m_hold;
    std::unique_ptr<RefusingPort> m_noUpdateServer;
};

TEST_P(QuitWhileInstalling, EndsTheProcessWhileTheWorkerIsStillBusy) {
    const QuitRow& row = GetParam();
    const QString packageUrl = row.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = Path("inst/app");

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HEYU_PROBE_MANIFEST_URL", Settings().manifestUrl);
    env.insert("HEYU_PROBE_PACKAGE_URL", packageUrl);
    env.insert("HEYU_PROBE_REPORT_BASE", ReportBase());
    env.insert("HEYU_PROBE_BANNER_URL", BannerUrl());
    env.insert("HEYU_PROBE_EXE_PATH", Path("bin/heyu-setup"));
    env.insert("XDG_STATE_HOME", Path("state"));
    probe.setProcessEnvironment(env);
    QStringList args{folder, QString::fromLatin1(row.stage)};
    if (row.closeWindow)
        args << QStringLiteral("close");
    probe.start(QStringLiteral(HEYU_QUIT_PROBE), args);
    ASSERT_TRUE(probe.waitForStarted());
    const bool ended = probe.waitForFinished(120000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
    }
    const QByteArray out = probe.readAllStandardOutput();
    const QByteArray err = probe.readAllStandardError();
    ASSERT_TRUE(ended) << "still running\n" << err.toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QByteArray("QUITTING ") + row.stage)) << out.toStdString();
    // Closing the window while the run goes on asks as the progress page's quit does, and the
    // confirmed quit is reported either way.
    EXPECT_EQ(ReportsOfType(REPORT_CANCELLED), 1);
    // The program's last line in the run log says how the run ended and who decided it (the
    // worker, still busy, may add a line of its own after it before the process is gone).
    const QStringList logs = QDir(Path("state/heyu-setup")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
    const QByteArray log = ReadFile(Path("state/heyu-setup/") + logs[0]);
    const QByteArray how = row.closeWindow ? "the close button" : "the cancel button";
    EXPECT_TRUE(log.contains("] the installer ends with exit code 0, outcome: cancelled by the user (" + how +
                             ") during the installation\n"))
        << log.right(2000).toStdString();
    row.check(*this, folder + "/");
}

QString DownloadSlowly(QuitWhileInstalling& t) {
    t.StartServers(QuitWhileInstalling::Manifest::GoodMd5, 16 * 1024); // minutes for the whole package
    return Settings().defaultPackageUrl;
}

void DownloadCutShort(QuitWhileInstalling& t, const QString& folder) {
    EXPECT_TRUE(t.PackageRequested());
    EXPECT_EQ(t.ReportsOfType(REPORT_MD5_MATCH), 0);
    // The partial package stays in the user's cache folder for the next run to continue; nothing
    // of it is in the installation folder.
    EXPECT_FALSE(QFileInfo::exists(folder + "heyuheyu-setup"));
    const QFileInfo package(t.Path("cache/heyu-setup/heyuheyu-setup"));
    EXPECT_TRUE(package.exists());
    EXPECT_LT(package.size(), QFileInfo(QuitWhileInstalling::SamplePackage()).size());
}

const QuitRow kRows[] = {
    {"probe", "probe", false,
     [](QuitWhileInstalling& t) {
         t.StartServers();
         // No manifest, so the built-in URL is the one choice, and its probe never connects:
         // mirror selection waits for it.
         t.m_noUpdateServer = std::make_unique<RefusingPort>();
         Settings().manifestUrl = t.m_noUpdateServer->url("ftp", "Skin/dlheyu.txt");
         t.m_hold = std::make_unique<BlackholeListener>();
         EXPECT_TRUE(t.m_hold->ok());
         return t.m_hold->url("http", "heyu_setup.exe");
     },
     [](QuitWhileInstalling& t, const QString&) {
         EXPECT_FALSE(t.PackageRequested());
         EXPECT_EQ(t.ReportsOfType(REPORT_MD5_MATCH), 0);
     }},
    {"download", "download", false, DownloadSlowly, DownloadCutShort},
    {"download, window closed", "download", true, DownloadSlowly, DownloadCutShort},
    {"setup", "setup", false,
     [](QuitWhileInstalling& t) {
         // A setup program that waits for the test's gate.
         const QByteArray script = "#!/bin/sh\n"
                                   "exec >/dev/null 2>&1\n"
                                   "folder=\"${2#/D=}\"\n"
                                   ": > \"${folder}setup-started\"\n"
                                   "while [ ! -e '" +
                                   t.Gate().toUtf8() +
                                   "' ]; do sleep 0.05; done\n"
                                   ": > \"${folder}setup-done\"\n";
         t.StartServers(QuitWhileInstalling::Manifest::GoodMd5, 0, script);
         return Settings().defaultPackageUrl;
     },
     [](QuitWhileInstalling& t, const QString& folder) {
         EXPECT_EQ(t.ReportsOfType(REPORT_MD5_MATCH), 1);
         EXPECT_TRUE(QFile::exists(folder + "setup-started"));
         EXPECT_FALSE(QFile::exists(folder + "setup-done")); // still waiting when the process ended
         // The setup program outlives the installer; let it finish.
         ASSERT_TRUE(WriteFile(t.Gate(), "open"));
         EXPECT_TRUE(WaitFor([&] { return QFile::exists(folder + "setup-done"); }));
     }},
};

INSTANTIATE_TEST_SUITE_P(Stages, QuitWhileInstalling, ::testing::ValuesIn(kRows));

} // namespace
} // namespace heyu::test
