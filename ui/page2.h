// The progress page: starts the installation worker with the chosen folder, shows what the run is
// doing, the download progress and the outcome with its cause, offers to quit (reported) and to
// hide the window to the tray; after a failure the hide button takes the user back to the
// location page to try again.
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

    // Starts the installation worker with the folder; the worker keeps its own copy. The page
    // starts afresh each time it is shown again after a failure.
    void StartPage(const QString& installDir) override;

    // From StartPage until the run's final state: closing the window now drops a download.
    bool IsInstallRunning() const { return m_bRunning; }
    // Since the last run ended with a failure: the hide button offers to try again.
    bool HasFailed() const { return m_bFailed; }

    // The page's message handle: the worker's only way to reach it.
    WindowHandle GetSafeHwnd() const { return m_registration.handle(); }

    // Byte counts as the downloader reports them.
    void OnDownloadProgress(qint64 total, qint64 received);
    void OnInstallStatus(InstallStatus status, qint64 detail);
    void OnInstallState(InstallState state, FailureCause cause);
    // The quit button: AskToQuit.
    void OnCancelInstall();
    // Asks "是否退出安装?"; on Yes reports the cancel and quits. Every way of closing the window
    // while a run goes on comes here too; `how` names it for the log.
    void AskToQuit(const QString& how);
    void OnHideToTray();
    // Whether the hide button shows while a run goes on: not where the desktop can neither hide
    // nor minimise the window. After a failure it shows as the retry button either way.
    void OfferHide(bool offer);

    const ClrButton& statusLine() const { return m_btnStatus; }
    const ClrProgressCtrl& progressBar() const { return m_progress; }
    ClrButton& cancelButton() { return m_btnCancel; }
    ClrButton& hideButton() { return m_btnHide; }

signals:
    // The run failed; `text` is the status line that says why.
    void installFailed(const QString& text);

protected:
    bool event(QEvent* e) override;

private:
    std::map<int, QWidget*> DialogMembers() override;
    void OnInitDialog() override;

    ClrButton m_btnCancel;
    ClrButton m_btnHide;
    ClrButton m_btnStatus;
    ClrProgressCtrl m_progress;
    bool m_bRunning = false;
    bool m_bFailed = false;
    bool m_bHideOffered = true;
    MessageTargetRegistration m_registration;
};

} // namespace heyu
