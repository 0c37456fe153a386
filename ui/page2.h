// The progress page: starts the installation worker with the chosen folder, shows the download
// progress and the outcome, offers to quit (reported) and to hide the window to the tray.
#pragma once

#include "controls/clr_button.h"
#include "controls/clr_progress_ctrl.h"
#include "install/install_driver.h"
#include "install/install_status.h"
#include "platform/messages.h"
#include "ui/page_base.h"

#include <QString>
#include <QWidget>

namespace heyu {

class CPage2 : public PageBase {
    Q_OBJECT
public:
    enum { IDD = kProgressPageId };

    CPage2();
    ~CPage2() override;

    // Starts the installation worker with the folder; the worker keeps its own copy.
    void StartPage(const QString& installDir) override;

    // The page's message handle: the worker's only way to reach it.
    WindowHandle GetSafeHwnd() const { return m_registration.handle(); }

    // Byte counts as the downloader reports them.
    void OnDownloadProgress(qint64 total, qint64 received);
    void OnInstallState(InstallState state);
    // While a transfer retries, moves on to the next mirror or starts again.
    void OnInstallStatus(InstallStatus status, qint64 detail);
    void OnCancelInstall();
    void OnHideToTray();

    const ClrButton& statusLine() const { return m_btnStatus; }
    const ClrProgressCtrl& progressBar() const { return m_progress; }
    ClrButton& cancelButton() { return m_btnCancel; }
    ClrButton& hideButton() { return m_btnHide; }

protected:
    bool event(QEvent* e) override;

private:
    std::map<int, QWidget*> DialogMembers() override;
    void OnInitDialog() override;

    ClrButton m_btnCancel;
    ClrButton m_btnHide;
    ClrButton m_btnStatus;
    ClrProgressCtrl m_progress;
    MessageTargetRegistration m_registration;
};

} // namespace heyu
