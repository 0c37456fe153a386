#include "shell/setup_shell_dlg.h"

#include "controls/clr_accessible.h"
#include "controls/skin_images.h"
#include "controls/skin_paint.h"
#include "engine/curl_library.h"
#include "res/resources.h"
#include "shell/banner_settings.h"
#include "shell/notification_area.h"
#include "shell/page1.h"
#include "shell/page3.h"
#include "shell/product_launcher.h"
#include "shell/tab_order.h"
#include "shell/window_skin.h"
#include "ui/message_routes.h"
#include "ui/notice_box.h"
#include "ui/page2.h"
#include "ui/page_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <system_error>
#include <thread>
#include <tuple>

namespace heyu {

namespace {

// The title strip's two buttons, placed in pixels: the skin is drawn for exactly these places.
enum : int { IDC_HIDE = 1001 };
const QRect kCloseRect(428, 1, 31, 24);
const QRect kHideRect(397, 1, 31, 24);

const QString kTitle = QStringLiteral("禾屿极速在线安装");
const QString kStaysOnScreen = QStringLiteral("此桌面没有托盘，也不能最小化窗口，安装将在窗口中继续。");

// How long a minimised window may take to leave the screen: the window system hides it at once,
// and a Wayland compositor that hides it withholds the next frame, which Qt notices within 100 ms.
constexpr int kMinimiseCheckMs = 1000;

// Frames in the picture strips of the close and hide buttons; the button state picks 0, 1 or 2.
constexpr int kTitleButtonFrames = 4;

} // namespace

CSetupShellDlg::CSetupShellDlg() : QWidget(nullptr), m_hIcon(HeyuIcon()), m_registration(this) {
    SetWindowHandle(this, m_registration.handle());
}

CSetupShellDlg::~CSetupShellDlg() {
    m_registration.reset();
    // A process that ends while libcurl is still being set up would tear OpenSSL down under it.
    if (m_curlCheck.joinable())
        m_curlCheck.join();
    if (m_pTray)
        m_pTray->hide();
    // The pages are child widgets and go with the window; the map only forgets them.
    m_pages.clear();
}

void CSetupShellDlg::Create() {
    if (!m_bCreated) {
        m_bCreated = true;
        OnInitDialog();
    }
}

int CSetupShellDlg::DoModal() {
    Create();
    m_nEndResult.reset();
    show();
    QEventLoop loop;
    m_pModalLoop = &loop;
    const int quit = loop.exec();
    m_pModalLoop = nullptr;
    hide();
    return m_nEndResult.value_or(quit);
}

void CSetupShellDlg::EndDialog(int result) {
    m_nEndResult = result;
    if (m_pModalLoop)
        m_pModalLoop->exit(result);
}

void CSetupShellDlg::OnInitDialog() {
    setFont(DialogFont());
    for (auto [button, id, rect] : {std::tuple{&m_btnClose, int{IDCANCEL}, kCloseRect},
                                    std::tuple{&m_btnTray, int{IDC_HIDE}, kHideRect}}) {
        button->setParent(this);
        button->setProperty("heyu_ctrl_id", id);
        button->SetCtrlId(id);
        button->setGeometry(rect);
        button->show();
    }
    setWindowIcon(m_hIcon);

    // No maximise button hint: the skin is drawn for exactly this size.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fixed: the window manager may neither resize nor maximise it (its size hints say so).
    setFixedSize(460, 302);
    move(0, 0);
    // Centred on the work area of the monitor the window is on.
    if (const QScreen* monitor = screen()) {
        const QRect work = monitor->availableGeometry();
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
    setWindowTitle(kTitle);
    // A minimised window goes by its icon text (screen readers name it so): the same title.
    setWindowIconText(kTitle);
    SetAccessibleRole(this, QAccessible::Window);

    m_minimiseCheck.setSingleShot(true);
    m_minimiseCheck.setInterval(kMinimiseCheckMs);
    connect(&m_minimiseCheck, &QTimer::timeout, this, &CSetupShellDlg::CheckMinimised);

    m_strTitleImage = ExtractSkinImage(132, QStringLiteral("heyu_title.png"));
    m_strCloseImage = ExtractSkinImage(133, QStringLiteral("heyu_close.png"));
    m_strHideImage = ExtractSkinImage(134, QStringLiteral("heyu_hide.png"));

    m_btnClose.SetImage(m_strCloseImage, kTitleButtonFrames);
    m_btnTray.SetImage(m_strHideImage, kTitleButtonFrames);
    // Picture-only buttons: their names are for screen readers.
    m_btnClose.setAccessibleName(QStringLiteral("关闭"));
    m_btnTray.setAccessibleName(QStringLiteral("隐藏到托盘"));
    m_btnClose.SetTabStop(true);
    m_btnTray.SetTabStop(true);
    connect(&m_btnClose, &QAbstractButton::clicked, this,
            [this] { CloseRequested(QStringLiteral("the close button")); });
    connect(&m_btnTray, &QAbstractButton::clicked, this, &CSetupShellDlg::OnHideClicked);

    m_pLocation = new CPage1;
    m_pages.emplace(CPage1::IDD, m_pLocation);
    m_pProgress = new CPage2;
    m_pages.emplace(CPage2::IDD, m_pProgress);
    m_pages.emplace(CPage3::IDD, new CPage3);
    BuildPages(m_pages, this);
    connect(m_pLocation, &CPage1::installRequested, this,
            [this](const QString& installDir) { OnShowPage(CPage2::IDD, installDir); });
    connect(m_pProgress, &CPage2::installFailed, this, &CSetupShellDlg::TellWhileAway);

    // The desktop's panel lists the tray item under the application's name (Qt gives the item no
    // title of its own): the window's title, not the program's file name. The display name stays
    // unset, as Qt would add it to the title of every window, the message boxes' included.
    QCoreApplication::setApplicationName(kTitle);
    // The tray icon is prepared now and shown at the first hide.
    m_pTray = new QSystemTrayIcon(m_hIcon, this);
    m_pTray->setToolTip(kTitle);
    connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            SendMessage(GetSafeHwnd(), WM_TRAY_NOTIFY, kTrayIconId, WM_LBUTTONDOWN);
    });
    connect(m_pTray, &QSystemTrayIcon::messageClicked, this, &QWidget::show);
    // Hosts that show icons in a panel list each item's menu; without one the hidden installer
    // could be neither brought back nor ended from there.
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("显示"), this, [this] {
        show();
        raise();
        activateWindow();
    });
    menu->addAction(QStringLiteral("退出"), this,
                    [this] { CloseRequested(QStringLiteral("the tray menu")); });
    m_pTray->setContextMenu(menu);
}

namespace {

// Loads libcurl on a thread of its own and tells `hwnd` when there is none. Without a thread the
// install button's own check still stops a run that could fetch nothing.
std::thread CheckCurl(WindowHandle hwnd) {
    try {
        return std::thread([hwnd] {
            if (!Curl())
                PostMessage(hwnd, WM_CURL_MISSING, 0, 0);
        });
    } catch (const std::system_error&) {
        return {};
    }
}

// The page to show comes without an argument: the one page that takes one is started through
// installRequested.
void ShowPageByMessage(CSetupShellDlg& dlg, int pageId) {
    dlg.OnShowPage(pageId, QString());
}

} // namespace

bool CSetupShellDlg::event(QEvent* e) {
    // Every result is 0 but the tray's answer for an icon that is not ours.
    static constexpr MessageRoute<CSetupShellDlg> kRoutes[] = {
        Route<WM_SHOW_PAGE, &ShowPageByMessage>(),
        Route<WM_TRAY_NOTIFY, &CSetupShellDlg::OnTrayNotify>(),
        Route<WM_HIDE_TO_TRAY, &CSetupShellDlg::OnHideToTrayRequest>(),
        Route<WM_LAUNCH_PRODUCT, &CSetupShellDlg::OnLaunchProduct>(),
        Route<WM_CURL_MISSING, &CSetupShellDlg::OnCurlMissing>(),
    };
    return DispatchWindowMessage(*this, e, kRoutes) || QWidget::event(e);
}

void CSetupShellDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintWindowSkin(painter, size(), m_strTitleImage);
    // The banner view (a text document that loads the desktop's default font), loading libcurl and
    // its libraries, and a banner page that arrives early and is laid out and decoded into the
    // first paint, would only delay the window showing: they wait until this paint pass is over.
    // Until the view exists its place shows the window's background, as the empty view does.
    if (!m_bPainted) {
        m_bPainted = true;
        QTimer::singleShot(0, this, [this] {
            CreateBanner();
            m_pBanner->Navigate(BannerUrl());
            m_curlCheck = CheckCurl(GetSafeHwnd());
        });
    }
}

void CSetupShellDlg::CreateBanner() {
    // Directly under the title strip; its page is fetched and made into a document on a thread of
    // its own, and the window neither waits for it nor depends on it. Among the children it keeps
    // the place it has in the window's reading order, before the pages.
    m_pBanner = new CHtmlViewEx(this);
    m_pBanner->setProperty("heyu_ctrl_id", kBannerId);
    m_pBanner->setGeometry(1, 42, 458, 179);
    if (m_pLocation)
        m_pBanner->stackUnder(m_pLocation);
    m_pBanner->show();
}

int CSetupShellDlg::OnNcHitTest(QPoint clientPoint) const {
    return clientPoint.y() < kTitleHeight ? HTCAPTION : HTCLIENT;
}

void CSetupShellDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || OnNcHitTest(event->position().toPoint()) != HTCAPTION)
        return QWidget::mousePressEvent(event);
    // The window system moves the window where it can; elsewhere the strip is dragged by hand.
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void CSetupShellDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void CSetupShellDlg::mouseReleaseEvent(QMouseEvent* event) {
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void CSetupShellDlg::closeEvent(QCloseEvent* event) {
    // The system Close command is the dialog's cancel; the modal loop decides when the window goes.
    event->ignore();
    CloseRequested(QStringLiteral("the window system's close"));
}

void CSetupShellDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        return CloseRequested(QStringLiteral("the Escape key"));
    QWidget::keyPressEvent(event);
}

bool CSetupShellDlg::focusNextPrevChild(bool next) {
    // Tab follows the reading order of what shows and skips the banner.
    return MoveTabFocus(this, m_pBanner, next);
}

void CSetupShellDlg::OnShowPage(int pageId, const QString& param) {
    ShowPageIn(m_pages, pageId, param);
    if (pageId == CPage3::IDD)
        TellWhileAway(QStringLiteral("安装成功!"));
}

void CSetupShellDlg::TellWhileAway(const QString& text) {
    // The product starts only from the finish page, and a failure waits for the user's choice: a
    // person who hid the window must learn that the run has ended, and how.
    if (!isVisible() && m_bTrayAdded)
        ShowTrayMessage(*m_pTray, kTitle, text);
    else if (isMinimized())
        QApplication::alert(this);
}

void CSetupShellDlg::AddTrayIcon() {
    if (m_bTrayAdded || !m_pTray)
        return;
    m_bTrayAdded = true;
    m_pTray->show();
}

void CSetupShellDlg::OnHideClicked() {
    // Without a notification area a hidden window could never be brought back, and the product,
    // which starts from the finish page, would never start: the window goes to the task bar.
    if (!IsNotificationAreaAvailable()) {
        if (m_bStaysOnScreen)
            return TellWhyItStays();
        showMinimized();
        // Some desktops (sway) ignore the request and say nothing; a window minimised for real is
        // taken off the screen. A repaint asks for a frame, which a compositor that hides the
        // window withholds: only then does Qt learn that it is no longer exposed.
        update();
        m_minimiseCheck.start();
        return;
    }
    AddTrayIcon();
    hide();
}

void CSetupShellDlg::CheckMinimised() {
    const QWindow* handle = windowHandle();
    if (!isVisible() || !handle || !handle->isExposed())
        return;
    // Still shown: the hide buttons would do nothing visible from now on, so the user learns why.
    m_bStaysOnScreen = true;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (m_pProgress)
        m_pProgress->OfferHide(false);
    TellWhyItStays();
}

void CSetupShellDlg::TellWhyItStays() {
    ShowNotice(this, kStaysOnScreen, QStringLiteral("提示"));
}

void CSetupShellDlg::OnHideToTrayRequest() {
    OnHideClicked();
}

int CSetupShellDlg::OnTrayNotify(int iconId, int mouseMessage) {
    if (iconId != kTrayIconId)
        return 1;
    if (mouseMessage == WM_LBUTTONDOWN)
        setVisible(!isVisible());
    return 0;
}

void CSetupShellDlg::CloseRequested(const QString& how) {
    if (m_pProgress && m_pProgress->IsPageVisible() && m_pProgress->IsInstallRunning()) {
        // A hidden window comes back first: the question must be seen to be answered.
        if (!isVisible())
            show();
        m_pProgress->AskToQuit(how);
        return;
    }
    OnCancel();
}

void CSetupShellDlg::OnCancel() {
    const auto finish = m_pages.find(CPage3::IDD);
    if (finish != m_pages.end() && finish->second->IsPageVisible())
        SendMessage(GetSafeHwnd(), WM_LAUNCH_PRODUCT, 0, 0);
    EndDialog(IDCANCEL);
}

void CSetupShellDlg::OnCurlMissing() {
    if (m_pLocation)
        m_pLocation->OnCurlMissing();
}

void CSetupShellDlg::OnLaunchProduct() {
    if (!m_pLocation)
        return;
    // Plain concatenation: a folder that ends in '/' gives "//", which the system treats as one.
    StartProduct(m_pLocation->GetInstallDir() + QStringLiteral("/Starter.exe"));
}

} // namespace heyu
