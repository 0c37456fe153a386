// shell_quit_probe: the installer program as heyu-setup runs it (application object, main
// window's modal loop, the same process end), pointed at the test's servers, that clicks through
// to the progress page by itself and quits there, answering Yes, once the worker has reached the
// stage named on its command line; or closes the window there instead.
//
//   shell_quit_probe <folder> probe|download|setup [close]
//
// Environment: HEYU_PROBE_MANIFEST_URL, HEYU_PROBE_PACKAGE_URL, HEYU_PROBE_REPORT_BASE,
// HEYU_PROBE_BANNER_URL (the servers), HEYU_PROBE_EXE_PATH (where the installer believes it was
// started from, for oem.ini and the package name). Prints "QUITTING <stage>" when it clicks.
#include "engine/settings.h"
#include "install/report_settings.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "shell/app_start.h"
#include "shell/banner_settings.h"
#include "shell/page1.h"
#include "shell/process_end.h"
#include "shell/setup_shell_app.h"
#include "shell/setup_shell_dlg.h"
#include "ui/page2.h"
#include "ui/question.h"

#include <QApplication>

#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <cstring>

heyu::CSetupShellApp theApp;

namespace {

bool StageReached(const char* stage, const QString& status) {
    if (std::strcmp(stage, "probe") == 0)
        return true; // the page shows and the worker is selecting the mirror
    if (std::strcmp(stage, "download") == 0)
        return status.startsWith(QString::fromUtf16(u"正在下载禾屿"));
    if (std::strcmp(stage, "setup") == 0)
        return status == QString::fromUtf16(u"正在安装,请稍候...");
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "close") == 0)) {
        std::fprintf(stderr, "usage: %s <folder> probe|download|setup [close]\n", argv[0]);
        return 2;
    }
    heyu::PrepareApplicationStart();
    heyu::OpenRunLog(); // as the installer's main opens it
    auto* app = new QApplication(argc, argv);
    (void)app;

    heyu::ServerSettings& settings = heyu::Settings();
    settings.manifestUrl = qEnvironmentVariable("HEYU_PROBE_MANIFEST_URL");
    settings.defaultPackageUrl = qEnvironmentVariable("HEYU_PROBE_PACKAGE_URL");
    settings.connectTimeoutMs = 120000;
    heyu::ReportBase() = qEnvironmentVariable("HEYU_PROBE_REPORT_BASE");
    heyu::BannerUrl() = qEnvironmentVariable("HEYU_PROBE_BANNER_URL");
    heyu::SetExecutablePathForTesting(qEnvironmentVariable("HEYU_PROBE_EXE_PATH"));
    heyu::SetQuestionAsker([](QWidget*, const QString&, const QString&) { return true; });

    const QString folder = QString::fromLocal8Bit(argv[1]);
    const char* stage = argv[2];
    const bool close = argc == 4;
    int step = 0;
    auto* driver = new QTimer;
    QObject::connect(driver, &QTimer::timeout, [&] {
        heyu::CSetupShellDlg* dlg = theApp.m_pMainWnd;
        if (!dlg || !dlg->isVisible())
            return;
        auto* page1 = dynamic_cast<heyu::CPage1*>(dlg->pages().at(heyu::CPage1::IDD));
        auto* page2 = dynamic_cast<heyu::CPage2*>(dlg->pages().at(heyu::CPage2::IDD));
        if (step == 0) {
            step = 1;
            page1->folderEdit()->setText(folder);
            page1->installButton().click();
        } else if (step == 1 && StageReached(stage, page2->statusLine().caption())) {
            step = 2; // the quit handler pumps events while it reports: never click twice
            std::printf("QUITTING %s\n", stage);
            std::fflush(stdout);
            if (close)
                dlg->closeButton().click();
            else
                page2->cancelButton().click();
        }
    });
    driver->start(20);

    theApp.InitInstance();
    heyu::EndProcess(theApp.ExitInstance());
}
