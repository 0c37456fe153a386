/*
 * Sets up the finish page from a two-item template and, on a click of its button, tells the parent
 * window to launch the product and then asks the program to quit.
 */
#include "shell/page3.h"

#include "controls/clr_accessible.h"
#include "controls/skin_images.h"
#include "ui/dialog_template.h"
#include "ui/quit.h"

namespace heyu {

namespace {

// The completion text carries one opening quotation mark and no closing one.
enum : int { IDC_MESSAGE = 1002, IDC_FINISH = 1010 };

constexpr DialogItem kItems[] = {
    {IDC_FINISH, DialogItemKind::PushButton, u"完成", 235, 25, 64, 18},
    {IDC_MESSAGE, DialogItemKind::PushButton, u"安装完成欢迎使用\"禾屿", 7, 7, 166, 14},
};
constexpr DialogTemplate kTemplate{CPage3::IDD, 305, 49, kItems};

} // namespace

// Built hidden, unlike the location page: it appears only once it is asked for.
CPage3::CPage3() : PageBase(kTemplate, ShowCommand::Hide) {}

CPage3::~CPage3() = default;

// Ties the template's ids to the member buttons; an id used here has to match its entry in kItems.
std::map<int, QWidget*> CPage3::DialogMembers() {
    return {{IDC_FINISH, &m_btnFinish}, {IDC_MESSAGE, &m_btnMessage}};
}

void CPage3::OnInitDialog() {
    SetWhiteBackground(this);
    SetAccessibleRole(this, QAccessible::Pane);

    m_btnMessage.SetCaption(m_btnMessage.text());
    m_btnMessage.SetTextAlign(0);
    m_btnMessage.SetTextColor(qRgb(94, 94, 94));
    m_btnMessage.SetTextLabel();

    const QString complete = ExtractSkinImage(136, QStringLiteral("heyu_complete.png"));
    m_btnFinish.SetCaption(m_btnFinish.text());
    m_btnFinish.SetImage(complete, kPageButtonFrames);
    m_btnFinish.SetTextColor(qRgb(255, 255, 255));
    m_btnFinish.SetTabStop(true);

    connect(&m_btnFinish, &QAbstractButton::clicked, this, &CPage3::OnFinish);
}

void CPage3::OnFinish() {
    // The launch message goes out before the quit is posted. The quit is only queued, so the loop
    // is still running until this handler returns.
    SendMessage(GetParentHandle(this), WM_LAUNCH_PRODUCT, 0, 0);
    PostQuitMessage(0);
}

} // namespace heyu
