#include "ui/page2.h"

#include "controls/clr_accessible.h"
#include "controls/skin_images.h"
#include "install/install_driver.h"
#include "install/oem_id.h"
#include "install/report.h"
#include "platform/run_log.h"
#include "platform/run_outcome.h"
#include "ui/dialog_template.h"
#include "ui/message_routes.h"
#include "ui/progress_math.h"
#include "ui/question.h"
#include "ui/quit.h"
#include "ui/status_text.h"

#include <QCoreApplication>

namespace heyu {

namespace {

enum : int { IDC_STATUS = 1002, IDC_CANCEL = 1003, IDC_HIDE = 1006, IDC_PROGRESS = 1008 };

constexpr DialogItem kItems[] = {
    {IDC_CANCEL, DialogItemKind::PushButton, u"取消安装", 7, 28, 40, 14},
    {IDC_HIDE, DialogItemKind::PushButton, u"隐藏到托盘", 235, 25, 64, 18},
    {IDC_PROGRESS, DialogItemKind::ProgressBar, u"", 7, 2, 291, 14},
    {IDC_STATUS, DialogItemKind::PushButton, u"正在下载\"禾屿\"聊天室...", 7, 17, 216, 12},
};
constexpr DialogTemplate kTemplate{CPage2::IDD, 305, 49, kItems};

} // namespace

CPage2::CPage2() : PageBase(kTemplate, ShowCommand::Hide), m_registration(this) {}

CPage2::~CPage2() {
    // From here on the worker's messages find no page: posts are dropped and a waiting send returns 0.
    m_registration.reset();
}

std::map<int, QWidget*> CPage2::DialogMembers() {
    return {{IDC_CANCEL, &m_btnCancel},
            {IDC_HIDE, &m_btnHide},
            {IDC_PROGRESS, &m_progress},
            {IDC_STATUS, &m_btnStatus}};
}

namespace {
const QString kHideCaption = QStringLiteral("隐藏到托盘");
const QString kRetryCaption = QStringLiteral("重新安装");
} // namespace

void CPage2::StartPage(const QString& installDir) {
    // Shown again after a failure: what the last run left on the page goes.
    m_bFailed = false;
    m_bRunning = true;
    m_btnStatus.SetCaption(QString());
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_btnHide.SetCaption(kHideCaption);
    m_btnHide.setVisible(m_bHideOffered);
    // The install button that was pressed is gone; a second key press must not hide the window.
    m_btnCancel.setFocus(Qt::OtherFocusReason);
    NoteRunStarted();
    StartInstallThread(InstallJob{GetSafeHwnd(), installDir});
}

void CPage2::OnInitDialog() {
    // The template's progress bar is a bordered window: the bar paints inside the frame.
    m_progress.SetBorder(true);
    SetWhiteBackground(this);
    SetAccessibleRole(this, QAccessible::Pane);

    m_btnCancel.SetCaption(m_btnCancel.text());
    m_btnCancel.SetTextColor(qRgb(24, 117, 173));
    m_btnCancel.SetTabStop(true);

    const QString install = ExtractSkinImage(136, QStringLiteral("heyu_install.png"));
    m_btnHide.SetCaption(m_btnHide.text());
    m_btnHide.SetImage(install, kPageButtonFrames);
    m_btnHide.SetTextColor(qRgb(255, 255, 255));
    m_btnHide.SetTabStop(true);

    m_btnStatus.SetTextColor(qRgb(94, 94, 94));
    m_btnStatus.SetTextAlign(0);
    m_btnStatus.SetTextLabel();

    const QString back = ExtractSkinImage(139, QStringLiteral("heyu_progress_bk.png"));
    const QString fore = ExtractSkinImage(140, QStringLiteral("heyu_progress_pro.png"));
    m_progress.SetImages(back, fore);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_progress.setAccessibleName(QStringLiteral("下载进度"));

    connect(&m_btnCancel, &QAbstractButton::clicked, this, &CPage2::OnCancelInstall);
    connect(&m_btnHide, &QAbstractButton::clicked, this, &CPage2::OnHideToTray);
}

bool CPage2::event(QEvent* e) {
    static constexpr MessageRoute<CPage2> kRoutes[] = {
        Route<WM_DOWNLOAD_PROGRESS, &CPage2::OnDownloadProgress>(),
        Route<WM_INSTALL_STATE, &CPage2::OnInstallState>(),
        Route<WM_INSTALL_STATUS, &CPage2::OnInstallStatus>(),
    };
    return DispatchWindowMessage(*this, e, kRoutes) || QWidget::event(e);
}

void CPage2::OnDownloadProgress(qint64 total, qint64 received) {
    const std::optional<ProgressView> view = ComputeProgress(total, received);
    if (!view)
        return;
    m_progress.SetRange(0, view->upper);
    m_progress.SetPos(view->pos);
    NotifyAccessibleValue(&m_progress, m_progress.pos());
    m_btnStatus.SetCaption(QStringLiteral("正在下载禾屿，进度%1%").arg(view->percent));
}

void CPage2::OnInstallStatus(InstallStatus status, qint64 detail) {
    const QString text = InstallStatusText(status, detail);
    if (!text.isEmpty())
        m_btnStatus.SetCaption(text);
}

void CPage2::OnInstallState(InstallState state, FailureCause cause) {
    switch (state) {
    case InstallState::RunningSetup:
        m_btnStatus.SetCaption(QStringLiteral("正在安装,请稍候..."));
        break;
    case InstallState::Failed: {
        m_bRunning = false;
        m_bFailed = true;
        const QString text = FailureText(cause);
        m_btnStatus.SetCaption(text);
        // A full green bar would say the opposite of the status line.
        m_progress.SetRange(0, 100);
        m_progress.SetPos(0);
        NotifyAccessibleValue(&m_progress, m_progress.pos());
        // Nothing runs that hiding would keep going; the button offers the way on instead. The
        // keyboard focus stays where the user left it.
        m_btnHide.SetCaption(kRetryCaption);
        m_btnHide.setVisible(true);
        emit installFailed(text);
        break;
    }
    case InstallState::Succeeded:
        m_bRunning = false;
        m_btnStatus.SetCaption(QStringLiteral("安装成功!"));
        SendMessage(GetParentHandle(this), WM_SHOW_PAGE, kFinishPageId, 0);
        break;
    }
}

void CPage2::OnCancelInstall() {
    AskToQuit(QStringLiteral("the cancel button"));
}

void CPage2::AskToQuit(const QString& how) {
    if (!AskYesNo(this, QStringLiteral("是否退出安装?"), QStringLiteral("询问")))
        return;
    RunLog(QStringLiteral("the user quits (%1)").arg(how));
    if (m_bRunning)
        NoteUserOutcome(QStringLiteral("cancelled by the user (%1) during the installation").arg(how));
    // The report can take up to the connect time-out: hide first so the window does not seem frozen.
    if (QWidget* top = window(); top != this) {
        top->hide();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ReportInstall(REPORT_CANCELLED, GetOemId());
    PostQuitMessage(0);
}

void CPage2::OnHideToTray() {
    // After a failure the button reads 重新安装: back to the location page, the folder kept there.
    if (m_bFailed) {
        SendMessage(GetParentHandle(this), WM_SHOW_PAGE, kLocationPageId, 0);
        return;
    }
    PostMessage(GetParentHandle(this), WM_HIDE_TO_TRAY, 0, 0);
}

void CPage2::OfferHide(bool offer) {
    m_bHideOffered = offer;
    if (!m_bFailed)
        m_btnHide.setVisible(offer);
}

} // namespace heyu
