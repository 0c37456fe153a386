// A setup program that never ends on its own. The run waits for it without a time limit: the
// worker sits in the wait for that one child and nowhere else, the page hears nothing more until
// the program ends, and the user quitting meanwhile (the page gone, or the whole process ended)
// crashes nothing and leaves the setup program running on its own.
#include "fault_fixture.h"
#include "message_recorder.h"

#include "install/install_driver.h"
#include "install/report.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace heyu {
namespace {

using test::FaultRunFixture;
using test::Md5Of;
using test::MessageRecorder;
using test::WaitFor;
using ::testing::IsEmpty;

std::vector<int> States(const MessageRecorder& page) {
    std::vector<int> states;
    for (const test::RecordedMessage& m : page.messagesOf(WM_INSTALL_STATE))
        states.push_back(static_cast<int>(static_cast<std::intptr_t>(m.wParam)));
    return states;
}

// The threads of this process blocked in a wait for `pid` (the wait4 system call on that pid).
int ThreadsWaitingFor(pid_t pid) {
    const QByteArray call = QByteArray::number(SYS_wait4) + " 0x" + QByteArray::number(pid, 16) + ' ';
    int waiting = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (test::ReadFile("/proc/self/task/" + task + "/syscall").startsWith(call))
            ++waiting;
    return waiting;
}

int ThreadCount() {
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Whether `pid` is a process that still runs (not gone, not a zombie).
bool Running(pid_t pid) {
    const QByteArray stat = test::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat[end + 2] != 'Z';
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
    EXPECT_TRUE(WaitFor([&] { return ThreadsWaitingFor(pid) == 1; }, 10000));
    test::PumpEvents(300);
    EXPECT_EQ(States(page), std::vector<int>{-1}) << "nothing may follow while the setup program runs";

    // Ended from outside (any end counts as the program having run to its end).
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return States(page).size() == 2; }, 10000));
    EXPECT_EQ(States(page), (std::vector<int>{-1, 1}));
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

TEST_F(SetupNeverEndsTest, PageGoneWhileTheSetupRunsThenTheProgramEnds) {
    const QString folder = path("inst/app");
    snapshot();
    const int threadsBefore = ThreadCount();
    auto page = std::make_unique<MessageRecorder>();
    StartInstallThread(InstallJob{page->handle(), folder});
    ASSERT_TRUE(WaitFor([&] { return !States(*page).empty(); }, 30000));
    const pid_t pid = setupPid(folder);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return ThreadsWaitingFor(pid) == 1; }, 10000));

    // The user quits: the page is destroyed while the worker waits. When the program ends, the
    // worker's final state goes to a handle that names nothing and is dropped.
    page.reset();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, 10000)) << "the worker did not end";
    test::PumpEvents(100);
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

// The installer's process ends while its worker waits for the setup program.
class ProcessEndsDuringSetupTest : public SetupNeverEndsTest,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(ProcessEndsDuringSetupTest, EndsCleanlyAndTheSetupProgramRunsOn) {
    const QString folder = path("inst/app");
    snapshot();
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    installer.start(QStringLiteral(HEYU_QUIT_DURING_SETUP),
                    {Settings().manifestUrl, Settings().defaultPackageUrl, Settings().reportBase, folder,
                     path("setup.exe"), QString::fromLatin1(GetParam())});
    ASSERT_TRUE(installer.waitForFinished(60000));
    EXPECT_EQ(installer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installer.exitCode(), 0);

    const QByteArray said = installer.readAllStandardOutput().trimmed();
    ASSERT_TRUE(said.startsWith("SETUP ")) << said.constData();
    m_setupPid = said.mid(6).toInt();
    ASSERT_GT(m_setupPid, 0);
    EXPECT_TRUE(Running(m_setupPid)) << "the setup program must outlive the installer";
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Quit, ProcessEndsDuringSetupTest, ::testing::Values("_exit", "exit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '_' ? "LikeTheInstaller"
                                                                     : "WithStaticDestructors");
                         });

} // namespace
} // namespace heyu
