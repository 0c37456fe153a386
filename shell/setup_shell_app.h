// The application object: runs the main window's one modal loop and tears the window down.
#pragma once

namespace heyu {

class CSetupShellDlg;

class CSetupShellApp {
public:
    CSetupShellApp() = default;
    CSetupShellApp(const CSetupShellApp&) = delete;
    CSetupShellApp& operator=(const CSetupShellApp&) = delete;

    // Runs the whole program: the main window, modal, until it is closed or a quit is posted.
    // The window is destroyed before this returns. Returns false: the program ends after it.
    bool InitInstance();
    int ExitInstance();

    CSetupShellDlg* m_pMainWnd = nullptr; // set while the main window runs
};

} // namespace heyu
