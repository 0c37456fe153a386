// A setup program that never ends on its own. The run waits for it without a time limit: the
// worker sits in the wait for that one child and nowhere else, the page hears nothing more until
// the program ends, and the user quitting meanwhile (the page gone, or the whole process ended)
// crashes nothing and leaves the setup program running on its own.
#include "fault_fixture.h"
#include "message_recorder.h"
#include "process_watch.h"

#include "install/install_driver.h"
#include "install/report.h"
#include "install/report_settings.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace heyu {
namespace {

using test::FaultRunFixture;
using test::Md5Of;
using test::MessageRecorder;
using test::Running;
using test::ThreadsWaitingFor;
using test::WaitFor;
using ::testing::IsEmpty;

std::vector<int> States(const MessageRecorder& page) {
    std::vector<int> states;
    for (const test::RecordedMessage& m : page.messagesOf(WM_INSTALL_STATE))
        states.push_back(static_cast<int>(static_cast<std::intptr_t>(m.wParam)));
    return states;
}

class SetupNeverEndsTest : public FaultRunFixture {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FaultRunFixture::SetUp());
        const QByteArray script = test::ReadFile(QStringLiteral(HEYU_NEVER_ENDING_SETUP));
        ASSERT_FALSE(script.isEmpty());
        servePackage("mirror/heyu_setup.exe", script);
        serveManifest({mirrorUrl()}, Md5Of(script));
    }
    void TearDown() override {
        if (m_setupPid > 0)
            ::kill(m_setupPid, SIGKILL);
        FaultRunFixture::TearDown();
    }

    // The setup program's process id once it has noted it, else 0.
    pid_t setupPid(const QString& folder) {
        const QString file = folder + "/setup-pid";
        if (!WaitFor([&] { return QFile::exists(file); }, 30000))
            return 0;
        m_setupPid = test::ReadFile(file).trimmed().toInt();
        return m_setupPid;
    }

    pid_t m_setupPid = 0;
};

TEST_F(SetupNeverEndsTest, WorkerWaitsOnlyForTheSetupProgramUntilItEnds) {
    const QString folder = path("inst/app");
    snapshot();
    MessageRecorder page;
    StartInstallThread(InstallJob{page.handle(), folder});

    ASSERT_TRUE(WaitFor([&] { return !States(page).empty(); }, 30000));
    ASSERT_EQ(States(page), std::vector<int>{-1});
    const pid_t pid = setupPid(folder);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitFor([&] { return ThreadsWaitingFor(pid).size() == 1; }, 10000));
    test::PumpEvents(300);
    EXPECT_EQ(States(page), std::vector<int>{-1}) << "nothing may follow while the setup program runs";

    // Killed from outside: the wait ends with it, and a setup program that did not finish has not
    // installed anything, so the run fails.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return States(page).size() == 2; }, 10000));
    EXPECT_EQ(States(page), (std::vector<int>{-1, 0}));
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

// The user quits while the setup program runs, in an installer process of its own
// (quit_during_setup): the page goes away, or the whole process ends.
struct QuitRow {
    const char* name;
    const char* how;      // quit_during_setup's way to go
    bool setupOutlivesIt; // the setup program still runs once the installer has ended
    const char* after;    // what the installer says after "SETUP <pid>", if anything
};

void PrintTo(const QuitRow& row, std::ostream* os) {
    *os << row.name;
}

class QuitDuringSetupTest : public SetupNeverEndsTest, public ::testing::WithParamInterface<QuitRow> {};

TEST_P(QuitDuringSetupTest, NothingCrashesAndTheSetupProgramIsLeftAlone) {
    const QuitRow& row = GetParam();
    const QString folder = path("inst/app");
    snapshot();
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    installer.start(QStringLiteral(HEYU_QUIT_DURING_SETUP),
                    {Settings().manifestUrl, Settings().defaultPackageUrl, ReportBase(), folder,
                     path("setup.exe"), QString::fromLatin1(row.how)});
    ASSERT_TRUE(installer.waitForFinished(90000));
    EXPECT_EQ(installer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installer.exitCode(), 0);

    const QList<QByteArray> said = installer.readAllStandardOutput().trimmed().split('\n');
    ASSERT_TRUE(said.front().startsWith("SETUP ")) << said.front().constData();
    m_setupPid = said.front().mid(6).toInt();
    ASSERT_GT(m_setupPid, 0);
    EXPECT_EQ(said.mid(1), row.after ? QList<QByteArray>{row.after} : QList<QByteArray>{});
    EXPECT_EQ(Running(m_setupPid), row.setupOutlivesIt);
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Quit, QuitDuringSetupTest,
    ::testing::Values(
        // The page is destroyed; when the program then ends, the final state goes nowhere.
        QuitRow{"PageGoneThenTheProgramEnds", "page-gone", false, "WORKER ENDED"},
        // The process ends the way the installer ends it, without destructors.
        QuitRow{"ProcessEndsLikeTheInstaller", "_exit", true, nullptr},
        // The process ends running its static destructors while the worker still waits.
        QuitRow{"ProcessEndsWithStaticDestructors", "exit", true, nullptr}),
    [](const ::testing::TestParamInfo<QuitRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
