// The window on a system without libcurl: neither flavour can be loaded in this process (the
// names set before anything loads it). The location page says so once the window shows, the
// banner stays empty, and the install button starts no run: nothing reaches the servers.
#include "window_fixture.h"

#include "engine/curl_library.h"
#include "install/install_driver.h"
#include "install/report_settings.h"
#include "loopback_peers.h"
#include "platform/run_log.h"

#include <QFileInfo>

#include <memory>

namespace heyu::test {
namespace {

const QString kCurlMissing = QString::fromUtf16(
    u"系统中缺少网络组件 libcurl，无法下载安装包。请先安装 libcurl4 或 libcurl3-gnutls 后再运行安装程序。");

class NoCurl : public WindowFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowFixture::SetUp());
        ASSERT_TRUE(SetCurlLibraryNamesForTesting({"libheyu-no-curl.so.4", "libheyu-no-curl-gnutls.so.4"}));
    }
};

TEST_F(NoCurl, TheLocationPageSaysSoAndNoRunStarts) {
    // Every site of the installer (manifest, package, report, banner) is one port that counts
    // connections.
    ConnectCounter site;
    ASSERT_TRUE(site.ok());
    Settings().manifestUrl = site.url("ftp", "/Skin/dlheyu.txt");
    Settings().defaultPackageUrl = site.url("http", "/heyu_setup.exe");
    ReportBase() = site.url("http", "/webClient/client/onlineDownLoadAction.do?");
    BannerUrl() = site.url("http", "/webClient/jsp/flash.jsp");
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_STATE_HOME", Path("state")));
    const QString log = OpenRunLog();
    ASSERT_FALSE(log.isEmpty());

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(WaitFor([&] { return !m_notices.empty(); }));
    EXPECT_EQ(m_notices.front().text, kCurlMissing);
    EXPECT_EQ(m_notices.front().caption, QString::fromUtf16(u"提示"));
    EXPECT_EQ(VisiblePages(), std::vector<int>{CPage1::IDD});

    ClickInstall(Path("product"));
    EXPECT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices.back().text, kCurlMissing);
    EXPECT_EQ(m_notices.back().caption, QString::fromUtf16(u"提示"));
    PumpEvents(300);
    EXPECT_EQ(VisiblePages(), std::vector<int>{CPage1::IDD});
    EXPECT_TRUE(page1()->GetInstallDir().isEmpty());
    EXPECT_TRUE(WaitForInstallThreadsForTesting(10000));
    EXPECT_FALSE(QFileInfo::exists(Path("product")));
    EXPECT_EQ(site.connections(), 0);

    CloseRunLog();
    const QByteArray text = ReadFile(log);
    EXPECT_TRUE(text.contains("libcurl: libheyu-no-curl.so.4 cannot be loaded: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("libcurl: libheyu-no-curl-gnutls.so.4 cannot be loaded: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("install not started: no libcurl could be loaded")) << text.toStdString();
    EXPECT_FALSE(text.contains("stage folder")) << text.toStdString();
}

} // namespace
} // namespace heyu::test
