#include "shell/setup_shell_app.h"

#include "shell/setup_shell_dlg.h"

#include <QApplication>

#include <memory>

namespace heyu {

BOOL CSetupShellApp::InitInstance() {
    // The common controls, the control container for the banner and the picture library need no
    // start-up here: Qt provides all three.
    // The loop below is the only one, and a hidden window (in the tray) must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto dlg = std::make_unique<CSetupShellDlg>();
    m_pMainWnd = dlg.get();
    dlg->DoModal();
    // Destroying the window unregisters every page's handle: a worker still running from here on
    // has its posts dropped and its sends answered with 0.
    m_pMainWnd = nullptr;
    dlg.reset();
    return 0;
}

int CSetupShellApp::ExitInstance() {
    return 0;
}

} // namespace heyu
