// The road of one installation through the real window, with real servers on loopback: the
// location page, the progress page with its worker, the finish page and the product launch; the
// failure path; quitting while the worker runs.
#include "window_fixture.h"

#include "install/report.h"
#include "loopback_peers.h"
#include "platform/registry.h"
#include "shell/install_dir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTest>

namespace heyu::test {
namespace {

const QString kSucceeded = QString::fromUtf16(u"安装成功!");
const QString kBadPackage = QString::fromUtf16(u"安装失败!安装包校验失败");

// Where the window is while the package downloads and installs.
enum class Away {
    No,
    InTray,    // hidden from the progress page, shown again from the icon's message
    OnTaskBar, // the same hide on a desktop without a notification area: minimised
};

struct RoadRow {
    const char* name;
    const char* typed; // the folder typed into the location page, below the test's folder
    bool finishButton; // true: the finish button ends the run; false: the window's close button
    Away away;
};

void PrintTo(const RoadRow& row, std::ostream* os) {
    *os << row.name;
}

class InstallRoad : public WindowFixture, public ::testing::WithParamInterface<RoadRow> {};

TEST_P(InstallRoad, FromTheInstallClickToTheLaunchedProduct) {
    const RoadRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartServers());
    // The manifest's one mirror takes no connection until the test opens it: mirror selection
    // waits for its probe, so the worker is held before its first progress message. Opened, it
    // still sends nothing: its transfer stalls, and the mirror is left for the built-in URL.
    BlackholeListener hold;
    ASSERT_TRUE(hold.ok());
    const QByteArray md5 =
        QCryptographicHash::hash(ReadFile(SamplePackage()), QCryptographicHash::Md5).toHex();
    ASSERT_TRUE(
        WriteFile(Path("ftp/Skin/dlheyu.txt"), "[DLurl]\r\n0=" + hold.url("http", "heyu_setup.exe").toUtf8() +
                                                   "\r\n[MD5]\r\nMd5=" + md5 + "\r\n"));
    Settings().connectTimeoutMs = 120000;
    Settings().downloadStallTimeoutS = 1;
    Settings().attemptsWithoutProgress = 1;
    Settings().retryFirstDelayMs = 10;

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const QString typed = Path(row.typed);
    ClickInstall(typed);
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});
    EXPECT_EQ(page1()->GetInstallDir(), typed);
    EXPECT_EQ(page2()->progressBar().pos(), 0);
    // The run says what it does until the first progress: the manifest has come, and selection
    // waits for the held probe. Progress posted from here on cannot be overtaken by those words.
    ASSERT_TRUE(WaitFor([&] { return Status() == QString::fromUtf16(u"正在选择下载服务器..."); }, 30000))
        << Status().toStdString();

    struct Progress {
        std::int64_t total, received;
        const char16_t* text;
        int pos;
    };
    const Progress steps[] = {
        {1'000'000, 250'000, u"正在下载禾屿，进度25%", 250'000},
        {100'000'000, 60'000'000, u"正在下载禾屿，进度60%", 60'000'000},
        {2'000, 2'600, u"正在下载禾屿，进度130%", 2'000}, // more than announced: a full bar
    };
    for (const Progress& p : steps) {
        PostProgress(p.total, p.received);
        EXPECT_EQ(Status(), QString::fromUtf16(p.text));
        EXPECT_EQ(page2()->progressBar().upper(), static_cast<int>(p.total));
        EXPECT_EQ(page2()->progressBar().pos(), p.pos);
    }

    m_trayAvailable = row.away != Away::OnTaskBar;
    if (row.away != Away::No) {
        QTest::mouseClick(&page2()->hideButton(), Qt::LeftButton);
        if (row.away == Away::InTray) {
            ASSERT_TRUE(WaitFor([&] { return !m_dlg->isVisible(); }));
            EXPECT_TRUE(m_dlg->trayIconAdded());
        } else {
            ASSERT_TRUE(WaitFor([&] { return MinimiseRequested(); }));
            EXPECT_TRUE(m_dlg->isVisible());
            EXPECT_FALSE(m_dlg->trayIconAdded());
            // No platform of the tests takes the window off the screen: the user learns why, and
            // the run goes on in the window.
            ASSERT_TRUE(WaitFor([&] { return !m_dlg->minimiseCheckPending(); }));
            EXPECT_EQ(m_notices.size(), 1u);
        }
    }

    hold.open();
    ASSERT_TRUE(WaitFor([&] { return page3()->IsPageVisible(); }, 90000)) << Status().toStdString();
    EXPECT_EQ(Status(), kSucceeded);
    EXPECT_EQ(VisiblePages(), std::vector<int>{133});
    EXPECT_EQ(ReportsOfType(REPORT_MD5_MATCH), 1);
    const QString folder = typed.endsWith(u'/') ? typed : typed + u'/';
    EXPECT_TRUE(QFile::exists(folder + "Starter.exe"));

    if (row.away == Away::InTray) {
        // The icon tells, once, that the installation is done; its message brings the window back.
        ASSERT_EQ(m_trayMessages.size(), 1u);
        EXPECT_EQ(m_trayMessages[0].title, QString::fromUtf16(u"禾屿极速在线安装"));
        EXPECT_EQ(m_trayMessages[0].text, kSucceeded);
        EXPECT_FALSE(m_dlg->isVisible());
        emit m_dlg->trayIcon()->messageClicked();
        EXPECT_TRUE(m_dlg->isVisible());
    } else {
        EXPECT_TRUE(m_trayMessages.empty()); // a window on the task bar needs no icon to be found
    }
    if (row.away == Away::OnTaskBar) {
        EXPECT_FALSE(m_dlg->isMinimized()); // as it shows
    }
    if (row.away != Away::No) {
        EXPECT_TRUE(m_dlg->isVisible());
        // Only the finish page shows on the restored window.
        EXPECT_TRUE(page3()->isVisible());
        EXPECT_FALSE(page2()->isVisible());
        EXPECT_FALSE(page1()->isVisible());
    }

    // The launcher is the typed folder and "/Starter.exe", joined as they are.
    const QString launcher = typed + "/Starter.exe";
    if (row.finishButton) {
        QTest::mouseClick(&page3()->finishButton(), Qt::LeftButton);
        EXPECT_EQ(m_quits, std::vector<int>{0});
        EXPECT_EQ(m_dlg->endResult(), std::nullopt); // the window's own cancel is not involved
    } else {
        QTest::mouseClick(&m_dlg->closeButton(), Qt::LeftButton);
        EXPECT_TRUE(m_quits.empty());
        EXPECT_EQ(m_dlg->endResult(), std::optional<int>(CSetupShellDlg::IDCANCEL));
    }
    EXPECT_EQ(m_started, std::vector<QString>{launcher});
    EXPECT_TRUE(m_questions.empty());
    // The installed launcher really ran, once.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(folder + "starter-ran") == "1\n"; }));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, InstallRoad,
    ::testing::Values(RoadRow{"finish button", "inst/app", true, Away::No},
                      RoadRow{"closed on the finish page, folder typed with a trailing separator",
                              "inst/app/", false, Away::No},
                      RoadRow{"hidden to the tray while installing", "inst/hidden", true, Away::InTray},
                      RoadRow{"minimised where no notification area exists", "inst/minimised", true,
                              Away::OnTaskBar}));

class FailedInstall : public WindowFixture {};

TEST_F(FailedInstall, SaysWhyLeavesNoFolderAndAConfirmedQuitIsReported) {
    ASSERT_NO_FATAL_FAILURE(StartServers(Manifest::WrongMd5));
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ClickInstall(Path("inst/app"));

    ASSERT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 60000)) << Status().toStdString();
    EXPECT_EQ(Status(), kBadPackage);
    EXPECT_EQ(ReportsOfType(REPORT_MD5_MISMATCH), 1);
    PumpEvents(200);
    EXPECT_EQ(Status(), kBadPackage);
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});
    // The bar no longer looks like a finished download, the hide button offers to try again.
    EXPECT_EQ(page2()->progressBar().pos(), 0);
    EXPECT_EQ(page2()->hideButton().caption(), QString::fromUtf16(u"重新安装"));
    // The folders the run made held only the rejected package: both are gone, the test's stays.
    EXPECT_FALSE(QFileInfo::exists(Path("inst")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.path()));

    // A No changes nothing; a Yes reports the cancel, and only then quits.
    m_answerYes = false;
    QTest::mouseClick(&page2()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(m_quits.empty());
    EXPECT_EQ(ReportsOfType(REPORT_CANCELLED), 0);

    m_answerYes = true;
    QTest::mouseClick(&page2()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(ReportsOfType(REPORT_CANCELLED), 1);
    EXPECT_EQ(m_quits, std::vector<int>{0});
    ASSERT_EQ(m_questions.size(), 2u);
    EXPECT_EQ(m_questions[1].text, QString::fromUtf16(u"是否退出安装?"));
    EXPECT_EQ(m_questions[1].caption, QString::fromUtf16(u"询问"));
    EXPECT_TRUE(m_started.empty());
    EXPECT_FALSE(m_dlg->isVisible()); // hidden while the report went out
}

TEST_F(FailedInstall, IsAnnouncedFromTheTrayAndTheUserTriesAgainWithTheFolderKept) {
    ASSERT_NO_FATAL_FAILURE(StartServers(Manifest::WrongMd5));
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The window goes to the tray first; the installation starts from there, as Enter in the
    // folder box starts it, and fails while nobody sees the window.
    QTest::mouseClick(&m_dlg->hideButton(), Qt::LeftButton);
    ASSERT_FALSE(m_dlg->isVisible());
    const QString typed = Path("inst/again");
    page1()->folderEdit()->setText(typed);
    page1()->OnInstall();
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});

    ASSERT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 60000)) << Status().toStdString();
    ASSERT_EQ(m_trayMessages.size(), 1u);
    EXPECT_EQ(m_trayMessages[0].title, QString::fromUtf16(u"禾屿极速在线安装"));
    EXPECT_EQ(m_trayMessages[0].text, kBadPackage);
    emit m_dlg->trayIcon()->messageClicked();
    EXPECT_TRUE(m_dlg->isVisible());

    // 重新安装: the location page again, with the folder the user chose.
    QTest::mouseClick(&page2()->hideButton(), Qt::LeftButton);
    EXPECT_EQ(VisiblePages(), std::vector<int>{129});
    EXPECT_EQ(page1()->folderEdit()->text(), typed);

    // The publisher has mended the manifest; the second run goes through on the same page.
    const QByteArray package = ReadFile(SamplePackage());
    const QByteArray md5 = QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex();
    ASSERT_TRUE(WriteFile(Path("ftp/Skin/dlheyu.txt"), "[DLurl]\r\n0=" + m_http->base("http").toUtf8() +
                                                           "/heyu_setup.exe\r\n[MD5]\r\nMd5=" + md5 +
                                                           "\r\n"));
    QTest::mouseClick(&page1()->installButton(), Qt::LeftButton);
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});
    EXPECT_FALSE(page2()->HasFailed());
    EXPECT_EQ(page2()->hideButton().caption(), QString::fromUtf16(u"隐藏到托盘"));
    ASSERT_TRUE(WaitFor([&] { return page3()->IsPageVisible(); }, 90000)) << Status().toStdString();
    EXPECT_TRUE(QFile::exists(typed + "/Starter.exe"));
}

} // namespace
} // namespace heyu::test
