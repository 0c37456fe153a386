// The finish page: its text, and the finish button that asks for the launch and then quits.
#include "page_host_widget.h"
#include "shell/page3.h"
#include "shell_fixture.h"

#include <QTest>

namespace heyu::test {
namespace {

class FinishPage : public ShellFixture {};

TEST_F(FinishPage, ShowsTheCompletionTextHiddenUntilAsked) {
    PageHostWidget host;
    auto* page = new CPage3;
    page->BuildPage(&host.widget);
    EXPECT_FALSE(page->IsPageVisible());
    EXPECT_EQ(page->messageLine().caption(), QString::fromUtf16(u"安装完成欢迎使用\"禾屿"));
    EXPECT_EQ(page->messageLine().textAlign(), 0);
    page->StartPage(QString()); // nothing happens
    EXPECT_TRUE(host.recorder.messages().empty());
}

TEST_F(FinishPage, FinishButtonLaunchesOnceThenQuits) {
    PageHostWidget host;
    auto* page = new CPage3;
    page->BuildPage(&host.widget);
    page->ShowPage(ShowCommand::Show);
    std::vector<int> quitsAtLaunch;
    host.recorder.onMessage = [&](const RecordedMessage&) {
        quitsAtLaunch.push_back(static_cast<int>(m_quits.size()));
        return LRESULT{0};
    };
    QTest::mouseClick(&page->finishButton(), Qt::LeftButton);
    const auto launches = host.recorder.messagesOf(WM_LAUNCH_PRODUCT);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(host.recorder.messages().size(), 1u);
    EXPECT_EQ(quitsAtLaunch, std::vector<int>{0}); // sent, and handled, before the quit
    EXPECT_EQ(m_quits, std::vector<int>{0});
}

} // namespace
} // namespace heyu::test
