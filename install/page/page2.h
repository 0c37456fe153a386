// The progress page: starts the installation worker with the chosen folder, shows the download
// progress and the outcome, offers to quit (reported) and to hide the window to the tray.
#pragma once

#include "controls/clr_button.h"
#include "controls/clr_progress_ctrl.h"
#include "platform/messages.h"
#include "shell/ibuild.h"

#include <QString>
#include <QWidget>

namespace heyu {

class CPage2 : public QWidget, public IBuild {
    Q_OBJECT
public:
    enum { IDD = 132 };

    CPage2();
    ~CPage2() override;

    void BuildPage(QWidget* parent) override;
    BOOL IsPageVisible() override;
    BOOL ShowPage(int nCmdShow) override;
    void StartPage(LPCWSTR param) override;

    // The page's message handle: the worker's only way to reach it.
    HWND GetSafeHwnd() const { return m_registration.handle(); }

    LRESULT OnDownloadProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnInstallState(WPARAM wParam, LPARAM lParam);
    void OnCancelInstall();
    void OnHideToTray();

    const ClrButton& statusLine() const { return m_btnStatus; }
    const ClrProgressCtrl& progressBar() const { return m_progress; }
    ClrButton& cancelButton() { return m_btnCancel; }
    ClrButton& hideButton() { return m_btnHide; }
    QString installDir() const { return m_strInstallDir; }

protected:
    bool event(QEvent* e) override;

private:
    BOOL OnInitDialog();

    ClrButton m_btnCancel;
    ClrButton m_btnHide;
    ClrButton m_btnStatus;
    ClrProgressCtrl m_progress;
    QString m_strInstallDir;
    MessageTargetRegistration m_registration;
};

} // namespace heyu
