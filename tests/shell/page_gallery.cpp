// Draws the main window on the pages the README shows that no click-through reaches on its own:
//   heyu_page_gallery <output folder>
// The progress page after a failed run: the final state is sent to the page as the worker sends
// it, with its cause, and no worker is started. The banner is not loaded (it comes after the
// window's first shown paint), so its place stays plain.
#include "engine/settings.h"
#include "install/install_driver.h"
#include "install/install_status.h"
#include "shell/app_start.h"
#include "shell/banner_settings.h"
#include "shell/setup_shell_dlg.h"
#include "ui/page2.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    heyu::PrepareApplicationStart();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: heyu_page_gallery <output folder>\n");
        return 2;
    }
    heyu::InstallQtTranslations(&app);
    // Nothing of this program reaches a server: every address is a closed loopback port.
    heyu::Settings().manifestUrl = QStringLiteral("ftp://127.0.0.1:9/Skin/dlheyu.txt");
    heyu::Settings().defaultPackageUrl = QStringLiteral("http://127.0.0.1:9/heyu_setup.exe");
    heyu::BannerUrl() = QStringLiteral("http://127.0.0.1:9/");

    heyu::CSetupShellDlg dlg;
    dlg.Create();
    auto* progress = dynamic_cast<heyu::CPage2*>(dlg.pages().at(heyu::CPage2::IDD));
    dlg.pages().at(heyu::kLocationPageId)->ShowPage(heyu::ShowCommand::Hide);
    progress->ShowPage(heyu::ShowCommand::Show);
    heyu::SendMessage(progress->GetSafeHwnd(), heyu::WM_DOWNLOAD_PROGRESS, 1000, 600);
    heyu::SendMessage(progress->GetSafeHwnd(), heyu::WM_INSTALL_STATE,
                      static_cast<int>(heyu::InstallState::Failed),
                      static_cast<heyu::LPARAM>(heyu::FailureCause::Network));

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/4-failure.png");
    if (!dlg.grab().toImage().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
