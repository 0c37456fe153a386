// The installer as heyu-setup runs it (the same start-up as shell/main.cpp), pointed at loopback
// servers through the environment, that starts an installation by itself: once the banner page
// has loaded it types HEYU_INSTALL_DIR into the location page and clicks the install button.
// Prints "BANNER-SHOWN" (or "BANNER-MISSING" when the page could not be shown), then "DOWNLOADING" at the
// first progress on the status line, and runs until it is ended from outside.
#include "engine/settings.h"
#include "install/report_settings.h"
#include "shell/app_start.h"
#include "shell/banner_settings.h"
#include "shell/page1.h"
#include "shell/setup_shell_app.h"
#include "shell/setup_shell_dlg.h"
#include "ui/page2.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Follows the window from its event loop: its banner page shown, the install click, the first
// progress.
class Driver : public QObject {
public:
    explicit Driver(heyu::CSetupShellApp& app) : m_app(app) {
        connect(&m_poll, &QTimer::timeout, this, [this] { Step(); });
        m_poll.start(50);
        m_loaded.setSingleShot(true);
        m_loaded.setInterval(0);
        connect(&m_loaded, &QTimer::timeout, this, [this] { Install(); });
    }

private:
    void Step() {
        heyu::CSetupShellDlg* dlg = m_app.m_pMainWnd;
        if (!dlg)
            return;
        if (!m_bannerWatched) {
            if (heyu::CHtmlViewEx* banner = dlg->banner()) {
                m_bannerWatched = true;
                if (banner->pageShown())
                    m_loaded.start();
                else
                    QObject::connect(banner, &heyu::CHtmlViewEx::pageFinished, &m_loaded,
                                     qOverload<>(&QTimer::start));
            }
            return;
        }
        if (m_clicked && !m_downloading) {
            const auto* page2 = dynamic_cast<heyu::CPage2*>(dlg->pages().at(heyu::CPage2::IDD));
            if (page2 && page2->statusLine().caption().contains(QStringLiteral("进度"))) {
                m_downloading = true;
                Say("DOWNLOADING");
            }
        }
    }

    void Install() {
        if (m_clicked)
            return;
        m_clicked = true;
        heyu::CSetupShellDlg* dlg = m_app.m_pMainWnd;
        Say(dlg->banner()->pageShown() ? "BANNER-SHOWN" : "BANNER-MISSING");
        auto* page1 = dynamic_cast<heyu::CPage1*>(dlg->pages().at(heyu::CPage1::IDD));
        page1->folderEdit()->setText(qEnvironmentVariable("HEYU_INSTALL_DIR"));
        page1->installButton().click();
    }

    heyu::CSetupShellApp& m_app;
    QTimer m_poll;
    QTimer m_loaded;
    bool m_bannerWatched = false;
    bool m_clicked = false;
    bool m_downloading = false;
};

} // namespace

int main(int argc, char** argv) {
    heyu::PrepareApplicationStart();
    auto* app = new QApplication(argc, argv);
    (void)app;

    heyu::ServerSettings& settings = heyu::Settings();
    settings.manifestUrl = qEnvironmentVariable("HEYU_MANIFEST_URL");
    settings.defaultPackageUrl = qEnvironmentVariable("HEYU_PACKAGE_URL");
    settings.connectTimeoutMs = 2000;
    heyu::BannerUrl() = qEnvironmentVariable("HEYU_BANNER_URL");
    heyu::ReportBase() = qEnvironmentVariable("HEYU_REPORT_BASE");

    heyu::CSetupShellApp theApp;
    Driver driver(theApp);
    theApp.InitInstance();
    ::_exit(0);
}
