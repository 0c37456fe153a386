/*
 * Runs the page that is shown while the package is downloaded and installed. BuildPage creates the
 * controls and leaves the page hidden; StartPage then hands the folder and the page's message
 * handle to the worker. The worker's messages come back through event, which passes them to the
 * progress or the state handler and returns the handler's result to the sender. Success moves on
 * to another page through the parent, while the two buttons quit or hide the window.
 */
#include "install/page/page2.h"

#include "controls/clr_accessible.h"
#include "controls/skin_images.h"
#include "install/install_driver.h"
#include "install/page/progress_math.h"
#include "install/report.h"
#include "platform/text.h"
#include "shell/dialog_template.h"
#include "shell/question.h"
#include "shell/quit.h"

#include <QCoreApplication>
namespace heyu {

namespace {

constexpr DialogItem kItems[] = {
    {1003, DialogItemKind::PushButton, u"取消安装", 7, 28, 40, 14},
    {1006, DialogItemKind::PushButton, u"隐藏到托盘", 235, 25, 64, 18},
    {1008, DialogItemKind::ProgressBar, u"", 7, 2, 291, 14},
    {1002, DialogItemKind::PushButton, u"正在下载\"禾屿\"聊天室...", 7, 17, 216, 12},
};
constexpr DialogTemplate kTemplate{CPage2::IDD, 305, 49, kItems};

} // namespace

CPage2::CPage2() : QWidget(nullptr), m_registration(this) {}

CPage2::~CPage2() {
    // From here on the worker's messages find no page: posts are dropped and a waiting send returns 0.
    m_registration.reset();
}

void CPage2::BuildPage(QWidget* parent) {
    setParent(parent);
    CreateDialogItems(this, kTemplate,
                      {{1003, &m_btnCancel}, {1006, &m_btnHide}, {1008, &m_progress}, {1002, &m_btnStatus}});
    // The template's progress bar is a bordered window: the bar paints inside the frame.
    m_progress.SetBorder(true);
    // Must follow CreateDialogItems: it reads the captions which the template gave the buttons.
    OnInitDialog();
    ShowPage(SW_HIDE);
    PlacePage(this, parent);
}

BOOL CPage2::IsPageVisible() {
    return !isHidden();
}

BOOL CPage2::ShowPage(int nCmdShow) {
    return ShowPageWidget(this, nCmdShow);
}

void CPage2::StartPage(LPCWSTR param) {
    m_strInstallDir = FromWz(param);
    // The worker gets a handle, not a pointer, so a message sent after the page is destroyed finds
    // no target instead of a dead object.
    StartInstallThread(InstallJob{GetSafeHwnd(), m_strInstallDir});
}

BOOL CPage2::OnInitDialog() {
    SetWhiteBackground(this);
    SetAccessibleRole(this, QAccessible::Pane);

    m_btnCancel.SetCaption(m_btnCancel.text());
    m_btnCancel.SetTextColor(0xAD7518);
    m_btnCancel.SetTabStop(true);

    const QString install = ExtractSkinImage(136, u"heyu_install.png");
    m_btnHide.SetCaption(m_btnHide.text());
    m_btnHide.SetImage(install, 4);
    m_btnHide.SetTextColor(0xFFFFFF);
    m_btnHide.SetTabStop(true);

    m_btnStatus.SetTextColor(0x5E5E5E);
    m_btnStatus.SetTextAlign(0);
    m_btnStatus.SetTextLabel();

    const QString back = ExtractSkinImage(139, u"heyu_progress_bk.png");
    const QString fore = ExtractSkinImage(140, u"heyu_progress_pro.png");
    m_progress.SetImages(back, fore);
    // Only a starting range; each usable progress message sets its own upper end.
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_progress.setAccessibleName(QStringLiteral("下载进度"));

    connect(&m_btnCancel, &QAbstractButton::clicked, this, &CPage2::OnCancelInstall);
    connect(&m_btnHide, &QAbstractButton::clicked, this, &CPage2::OnHideToTray);
    return 1;
}

bool CPage2::event(QEvent* e) {
    // Ordinary Qt events are not of this type, give null and take the normal QWidget route.
    auto* msg = dynamic_cast<WindowMessageEvent*>(e);
    if (!msg)
        return QWidget::event(e);
    switch (msg->message()) {
    case WM_DOWNLOAD_PROGRESS:
        msg->setResult(OnDownloadProgress(msg->wParam(), msg->lParam()));
        return true;
    case WM_INSTALL_STATE:
        msg->setResult(OnInstallState(msg->wParam(), msg->lParam()));
        return true;
    default:
        return QWidget::event(e);
    }
}

LRESULT CPage2::OnDownloadProgress(WPARAM wParam, LPARAM lParam) {
    // Without a positive total there is no view, and the bar and caption keep what they last
    // showed.
    const std::optional<ProgressView> view = ComputeProgress(wParam, lParam);
    if (!view)
        return 0;
    // The range goes first because the position is scaled to it. For a total of 4294967296 bytes
    // with 1073741824 received, ComputeProgress halves both twice to fit an int: upper 1073741824,
    // position 268435456, 25 percent.
    m_progress.SetRange(0, view->upper);
    m_progress.SetPos(view->pos);
    NotifyAccessibleValue(&m_progress, m_progress.pos());
    // The second % has no digit after it, so arg leaves it in the text as the percent sign.
    m_btnStatus.SetCaption(QStringLiteral("正在下载禾屿，进度%1%").arg(view->percent));
    return 0;
}

// A failure changes only the caption and leaves the page open; the cause in lParam is not used
// here.
LRESULT CPage2::OnInstallState(WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (static_cast<std::intptr_t>(wParam)) {
    case INSTALL_STATE_RUNNING_SETUP:
        m_btnStatus.SetCaption(QStringLiteral("正在安装,请稍候..."));
        break;
    case INSTALL_STATE_FAILED:
        m_btnStatus.SetCaption(QStringLiteral("安装失败!"));
        break;
    case INSTALL_STATE_SUCCEEDED:
        m_btnStatus.SetCaption(QStringLiteral("安装成功!"));
        SendMessage(GetParentHandle(this), WM_SHOW_PAGE, 133, 0);
        break;
    default:
        break;
    }
    return 0;
}

void CPage2::OnCancelInstall() {
    if (!AskYesNo(this, QStringLiteral("是否退出安装?"), QStringLiteral("询问")))
        return;
    // The report can take up to the connect time-out: hide first so the window does not seem frozen.
    if (QWidget* top = window(); top != this) {
        top->hide();
        // Lets the hide take effect before the blocking report. User input stays queued, so a
        // second click cannot enter this handler again from here.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ReportInstall(REPORT_CANCELLED, GetOemId());
    // Comes after the report, because ReportInstall returns only when its transfer has ended.
    PostQuitMessage(0);
}

void CPage2::OnHideToTray() {
    PostMessage(GetParentHandle(this), WM_HIDE_TO_TRAY, 0, 0);
}

} // namespace heyu
