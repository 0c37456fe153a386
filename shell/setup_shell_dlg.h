// The program's only top-level window: a frameless, skinned 460 x 302 window with a title strip
// that drags it, hide and close buttons, a banner page, the band of three pages, a tray icon for
// the hidden state, and the launch of the installed product at the end.
#pragma once

#include "controls/clr_button.h"
#include "controls/html_view_ex.h"
#include "platform/messages.h"
#include "ui/ibuild.h"

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <optional>
#include <thread>

class QEventLoop;
class QSystemTrayIcon;

namespace heyu {

class CPage1;
class CPage2;

class CSetupShellDlg : public QWidget {
    Q_OBJECT
public:
    enum { IDD = 102, IDCANCEL = 2, kBannerId = 10086, kTrayIconId = 128, kTitleHeight = 42 };
    enum { HTCLIENT = 1, HTCAPTION = 2 };

    CSetupShellDlg();
    ~CSetupShellDlg() override;

    // Creates the window and its children (the dialog's OnInitDialog) without showing it.
    void Create();
    // Creates the window if needed, shows it and runs its modal loop until EndDialog or a posted
    // quit ends it. Returns the EndDialog result, or -1 when a quit ended it.
    int DoModal();
    void EndDialog(int result);
    std::optional<int> endResult() const { return m_nEndResult; }

    WindowHandle GetSafeHwnd() const { return m_registration.handle(); }

    // Message handlers, callable directly. OnShowPage shows the page keyed by its dialog template
    // id and starts it with `param`; OnTrayNotify answers 1 for an icon that is not ours, else 0.
    void OnShowPage(int pageId, const QString& param);
    int OnTrayNotify(int iconId, int mouseMessage);
    void OnHideToTrayRequest();
    void OnLaunchProduct();
    void OnCurlMissing();
    void OnHideClicked();
    void OnCancel();
    // Closing by any way (close button, Escape, the window system's close, the tray's menu):
    // while an installation runs, the progress page asks first, as its own quit button does.
    void CloseRequested(const QString& how);
    int OnNcHitTest(QPoint clientPoint) const;

    const std::map<int, IBuild*>& pages() const { return m_pages; }
    // The banner view, made and navigated once the window's first paint is over; null before.
    CHtmlViewEx* banner() const { return m_pBanner; }
    ClrButton& closeButton() { return m_btnClose; }
    ClrButton& hideButton() { return m_btnTray; }
    bool trayIconAdded() const { return m_bTrayAdded; }
    QSystemTrayIcon* trayIcon() const { return m_pTray; }
    // From a minimise request until it is known whether the window left the screen.
    bool minimiseCheckPending() const { return m_minimiseCheck.isActive(); }
    // Once a minimise left the window on the screen: the desktop can neither hide nor minimise it.
    bool staysOnScreen() const { return m_bStaysOnScreen; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void OnInitDialog();
    void AddTrayIcon();
    void TellWhileAway(const QString& text);
    void CheckMinimised();
    void TellWhyItStays();

    QString m_strTitleImage;
    QString m_strCloseImage;
    QString m_strHideImage;
    ClrButton m_btnClose;
    ClrButton m_btnTray;
    void CreateBanner();
    CHtmlViewEx* m_pBanner = nullptr; // a child: deleted with the window
    // The first paint is done: what waits for it has been started.
    bool m_bPainted = false;
    std::map<int, IBuild*> m_pages; // children: deleted with the window
    CPage1* m_pLocation = nullptr;  // the location page among them
    CPage2* m_pProgress = nullptr;  // the progress page among them
    QSystemTrayIcon* m_pTray = nullptr;
    bool m_bTrayAdded = false;
    QIcon m_hIcon;
    QTimer m_minimiseCheck;
    bool m_bStaysOnScreen = false;

    bool m_bCreated = false;
    QEventLoop* m_pModalLoop = nullptr;
    std::optional<int> m_nEndResult;
    std::optional<QPoint> m_dragOffset; // set while the title strip is dragged by hand
    MessageTargetRegistration m_registration;
    std::thread m_curlCheck; // loads libcurl after the first paint; joined by the destructor
};

} // namespace heyu
