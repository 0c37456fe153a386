// The progress page alone on a stand-in host: progress and state messages from another thread,
// the hide button, and quitting with its report.
#include "install/install_status.h"
#include "page_host_widget.h"
#include "shell_fixture.h"
#include "ui/page2.h"
#include "ui/progress_math.h"

#include <QTest>

#include <algorithm>

#include <thread>

namespace heyu::test {
namespace {

TEST(ProgressMath, PercentInSixtyFourBitsAndTheBarNeverBeyondItsRange) {
    struct Row {
        std::int64_t total, received;
        int upper, pos;
        std::int64_t percent;
    };
    const Row rows[] = {
        {1'000'000, 250'000, 1'000'000, 250'000, 25},
        {100'000'000, 60'000'000, 100'000'000, 60'000'000, 60}, // received * 100 overflows 32 bits
        {1000, 1500, 1000, 1000, 150},                          // more than announced: full bar, >100 %
        {1000, -5, 1000, 0, 0},
        {6'000'000'000, 3'000'000'000, 1'500'000'000, 750'000'000, 50}, // beyond int: scaled together
        {1, 1, 1, 1, 100},
    };
    for (const Row& r : rows) {
        const auto view = ComputeProgress(r.total, r.received);
        ASSERT_TRUE(view) << r.total;
        EXPECT_EQ(view->upper, r.upper) << r.total << " " << r.received;
        EXPECT_EQ(view->pos, r.pos) << r.total << " " << r.received;
        EXPECT_EQ(view->percent, r.percent) << r.total << " " << r.received;
    }
    EXPECT_FALSE(ComputeProgress(0, 10)); // no size: nothing to show, and no division by zero
}

class ProgressPage : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        m_page = new CPage2;
        m_page->BuildPage(&m_host.widget);
        m_page->ShowPage(ShowCommand::Show);
    }
    // Posts from another thread, as the downloader does, and waits until the page has it.
    void PostProgress(std::int64_t total, std::int64_t received) {
        const WindowHandle hwnd = m_page->GetSafeHwnd();
        std::thread([=] { PostMessage(hwnd, WM_DOWNLOAD_PROGRESS, total, received); }).join();
        PumpEvents(50);
    }
    LRESULT SendState(int state, FailureCause cause = FailureCause::Unspecified) {
        LRESULT result = -1;
        const WindowHandle hwnd = m_page->GetSafeHwnd();
        std::thread worker([&] {
            result = SendMessage(hwnd, WM_INSTALL_STATE, static_cast<std::intptr_t>(state),
                                 static_cast<LPARAM>(cause));
        });
        EXPECT_TRUE(WaitFor([&] { return result != -1; }));
        worker.join();
        return result;
    }
    QString Status() const { return m_page->statusLine().caption(); }

    PageHostWidget m_host;
    CPage2* m_page = nullptr;
};

TEST_F(ProgressPage, ShowsEachProgressMessage) {
    EXPECT_EQ(Status(), ""); // nothing until the first message
    EXPECT_EQ(m_page->progressBar().pos(), 0);
    EXPECT_EQ(m_page->progressBar().upper(), 100);
    // The template's bordered item: the bar paints the 434 x 21 inside its 1-pixel frame.
    EXPECT_EQ(m_page->progressBar().geometry(), QRect(11, 3, 436, 23));
    EXPECT_TRUE(m_page->progressBar().hasBorder());
    EXPECT_EQ(m_page->progressBar().clientRect(), QRect(1, 1, 434, 21));

    struct Row {
        std::int64_t total, received;
        const char* text;
        int upper, pos;
    };
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    const Row rows[] = {
        {1'000'000, 250'000, "正在下载禾屿，进度25%", 1'000'000, 250'000},
        {100'000'000, 60'000'000, "正在下载禾屿，进度60%", 100'000'000, 60'000'000},
        {1000, 1500, "正在下载禾屿，进度150%", 1000, 1000},
        // A 5 GiB package half way: full 64-bit counts, the bar scaled to its int range.
        {5 * kGiB, 5 * kGiB / 2, "正在下载禾屿，进度50%", static_cast<int>(5 * kGiB / 4),
         static_cast<int>(5 * kGiB / 8)},
        {5 * kGiB, 5 * kGiB - 1, "正在下载禾屿，进度99%", static_cast<int>(5 * kGiB / 4),
         static_cast<int>((5 * kGiB - 1) / 4)},
    };
    for (const Row& r : rows) {
        PostProgress(r.total, r.received);
        EXPECT_EQ(Status(), QString::fromUtf8(r.text));
        EXPECT_EQ(m_page->progressBar().upper(), r.upper);
        EXPECT_EQ(m_page->progressBar().pos(), r.pos);
    }
    PostProgress(0, 5); // a report without a size changes nothing
    EXPECT_EQ(Status(), "正在下载禾屿，进度99%");
}

TEST_F(ProgressPage, StateMessagesSetTheStatusAndSuccessAsksForTheFinishPage) {
    struct Row {
        int state;
        const char* text;
    };
    const Row rows[] = {
        {-1, "正在安装,请稍候..."}, {7, "正在安装,请稍候..."}, {0, "安装失败!"}, {1, "安装成功!"}};
    for (const Row& r : rows) {
        EXPECT_EQ(SendState(r.state), 0);
        EXPECT_EQ(Status(), QString::fromUtf8(r.text)) << r.state;
    }
    const auto shows = m_host.recorder.messagesOf(WM_SHOW_PAGE);
    ASSERT_EQ(shows.size(), 1u); // only state 1 asks
    EXPECT_EQ(shows[0].wParam, 133u);
    EXPECT_EQ(shows[0].lParam, 0);
}

TEST_F(ProgressPage, StatusMessagesSayWhatTheRunDoesWhileNoProgressShows) {
    struct Row {
        InstallStatus status;
        LPARAM detail;
        const char16_t* text;
    };
    const Row rows[] = {
        {InstallStatus::ConnectingServer, 0, u"正在连接服务器..."},
        {InstallStatus::SelectingMirror, 0, u"正在选择下载服务器..."},
        {InstallStatus::Retrying, 5, u"网络中断，5秒后重试..."},
        {InstallStatus::NextMirror, 2, u"正在换用第2个下载服务器..."},
        {InstallStatus::Restarting, 0, u"服务器不支持续传，正在重新下载..."},
        {InstallStatus::CheckingPackage, 0, u"正在校验安装包..."},
    };
    const WindowHandle hwnd = m_page->GetSafeHwnd();
    for (const Row& r : rows) {
        std::thread([&] {
            PostMessage(hwnd, WM_INSTALL_STATUS, static_cast<WPARAM>(r.status), r.detail);
        }).join();
        PumpEvents(50);
        EXPECT_EQ(Status(), QString::fromUtf16(r.text));
    }
    // A value the page does not know leaves the line as it was.
    std::thread([&] { PostMessage(hwnd, WM_INSTALL_STATUS, 99, 0); }).join();
    PumpEvents(50);
    EXPECT_EQ(Status(), QString::fromUtf16(u"正在校验安装包..."));
    // The first progress message takes the line over.
    PostProgress(1000, 100);
    EXPECT_EQ(Status(), "正在下载禾屿，进度10%");
}

struct FailureRow {
    const char* name;
    FailureCause cause;
    const char16_t* text;
};

void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

class ProgressPageFailure : public ProgressPage, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(ProgressPageFailure, NamesTheCauseEmptiesTheBarAndOffersToTryAgain) {
    QString announced;
    QObject::connect(m_page, &CPage2::installFailed, [&](const QString& text) { announced = text; });
    PostProgress(1000, 1000); // a full bar, as a failed setup run leaves it
    EXPECT_EQ(SendState(0, GetParam().cause), 0);

    EXPECT_EQ(Status(), QString::fromUtf16(GetParam().text));
    EXPECT_EQ(announced, Status());
    EXPECT_EQ(m_page->progressBar().pos(), 0);
    EXPECT_TRUE(m_page->HasFailed());
    EXPECT_FALSE(m_page->IsInstallRunning());
    EXPECT_EQ(m_page->hideButton().caption(), "重新安装");

    // The button now leads back to the location page; nothing is hidden.
    QTest::mouseClick(&m_page->hideButton(), Qt::LeftButton);
    PumpEvents(50);
    const auto shows = m_host.recorder.messagesOf(WM_SHOW_PAGE);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].wParam, 129u);
    EXPECT_TRUE(m_host.recorder.messagesOf(WM_HIDE_TO_TRAY).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ProgressPageFailure,
    ::testing::Values(FailureRow{"unspecified", FailureCause::Unspecified, u"安装失败!"},
                      FailureRow{"folder", FailureCause::Folder, u"安装失败!无法在安装目录中写入"},
                      FailureRow{"network", FailureCause::Network, u"安装失败!无法下载安装包，请检查网络"},
                      FailureRow{"package check", FailureCause::PackageCheck, u"安装失败!安装包校验失败"},
                      FailureRow{"disk full", FailureCause::DiskFull, u"安装失败!磁盘空间不足"},
                      FailureRow{"setup program", FailureCause::SetupProgram, u"安装失败!安装程序运行失败"},
                      FailureRow{"no libcurl", FailureCause::NoCurl, u"安装失败!系统缺少libcurl，无法下载"}),
    [](const ::testing::TestParamInfo<FailureRow>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A transfer that retries says so on the status line, and the bar stays where it was until the
// download goes on.
TEST_F(ProgressPage, TransferStatusesKeepTheBarWhereItWas) {
    struct Row {
        InstallStatus status;
        LPARAM detail;
        const char16_t* text;
    };
    const Row rows[] = {
        {InstallStatus::Retrying, 4, u"网络中断，4秒后重试..."},
        {InstallStatus::NextMirror, 2, u"正在换用第2个下载服务器..."},
        {InstallStatus::Restarting, 0, u"服务器不支持续传，正在重新下载..."},
    };
    const WindowHandle hwnd = m_page->GetSafeHwnd();
    for (const Row& r : rows) {
        PostProgress(1000, 500);
        std::thread([&] {
            PostMessage(hwnd, WM_INSTALL_STATUS, static_cast<WPARAM>(r.status), r.detail);
        }).join();
        PumpEvents(50);
        EXPECT_EQ(Status(), QString::fromUtf16(r.text));
        EXPECT_EQ(m_page->progressBar().pos(), 500) << "the bar stays where it was";
    }
    PostProgress(1000, 600);
    EXPECT_EQ(Status(), "正在下载禾屿，进度60%");
}

TEST_F(ProgressPage, HideButtonPostsHideToTray) {
    QTest::mouseClick(&m_page->hideButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !m_host.recorder.messagesOf(WM_HIDE_TO_TRAY).empty(); }));
    EXPECT_EQ(m_host.recorder.messagesOf(WM_HIDE_TO_TRAY).size(), 1u);
    EXPECT_TRUE(m_questions.empty());
}

TEST_F(ProgressPage, QuitAsksAndOnYesReportsCancelledThenQuits) {
    StartServers();
    PostProgress(1000, 400);

    m_answerYes = false;
    QTest::mouseClick(&m_page->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].text, "是否退出安装?");
    EXPECT_EQ(m_questions[0].caption, "询问");
    EXPECT_TRUE(m_quits.empty());
    EXPECT_EQ(ReportsOfType(4), 0);
    EXPECT_EQ(Status(), "正在下载禾屿，进度40%"); // the page carries on

    m_answerYes = true;
    QTest::mouseClick(&m_page->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(ReportsOfType(4), 1); // sent and answered before the quit is posted
    EXPECT_EQ(m_quits, std::vector<int>{0});
}

} // namespace
} // namespace heyu::test
