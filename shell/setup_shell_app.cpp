#include "shell/setup_shell_app.h"

#include "install/publisher_keys.h"
#include "platform/run_log.h"
#include "shell/app_start.h"
#include "shell/setup_shell_dlg.h"
#include "shell/single_instance.h"

#include <QApplication>

#include <memory>

namespace heyu {

namespace {

// Out of the tray or from under other windows, unminimised, in front.
void BringToFront(QWidget& window) {
    window.show();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

} // namespace

bool CSetupShellApp::InitInstance() {
    // One installer per user: a second start shows the first one's window and ends here.
    SingleInstance instance(InstanceFolder());
    if (!instance.isPrimary()) {
        instance.activateRunning();
        return false;
    }
    // Only the one installation keeps a log: a later start only raises its window, and opening a
    // log (which prunes the folder to the newest few) would delete the running one's.
    OpenRunLog();
    LogWhenBuiltWithoutKeys();

    InstallQtTranslations(QCoreApplication::instance());
    // The loop below is the only one, and a hidden window (in the tray) must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto dlg = std::make_unique<CSetupShellDlg>();
    m_pMainWnd = dlg.get();
    QObject::connect(&instance, &SingleInstance::activationRequested, dlg.get(),
                     [&dlg] { BringToFront(*dlg); });
    dlg->DoModal();
    // Destroying the window unregisters every page's handle: a worker still running from here on
    // has its posts dropped and its sends answered with 0.
    m_pMainWnd = nullptr;
    dlg.reset();
    return false;
}

int CSetupShellApp::ExitInstance() {
    return 0;
}

} // namespace heyu
