#include "shell/page3.h"

#include "controls/clr_accessible.h"
#include "controls/skin_images.h"
#include "shell/dialog_template.h"
#include "shell/quit.h"

namespace heyu {

namespace {

// The completion text carries one opening quotation mark and no closing one.
constexpr DialogItem kItems[] = {
    {1010, DialogItemKind::PushButton, u"完成", 235, 25, 64, 18},
    {1002, DialogItemKind::PushButton, u"安装完成欢迎使用\"禾屿", 7, 7, 166, 14},
};
constexpr DialogTemplate kTemplate{CPage3::IDD, 305, 49, kItems};

} // namespace

CPage3::CPage3() : QWidget(nullptr) {}

CPage3::~CPage3() = default;

void CPage3::BuildPage(QWidget* parent) {
    setParent(parent);
    CreateDialogItems(this, kTemplate, {{1010, &m_btnFinish}, {1002, &m_btnMessage}});
    OnInitDialog();
    ShowPage(SW_HIDE);
    PlacePage(this, parent);
}

BOOL CPage3::IsPageVisible() {
    return !isHidden();
}

BOOL CPage3::ShowPage(int nCmdShow) {
    return ShowPageWidget(this, nCmdShow);
}

BOOL CPage3::OnInitDialog() {
    SetWhiteBackground(this);
    SetAccessibleRole(this, QAccessible::Pane);

    m_btnMessage.SetCaption(m_btnMessage.text());
    m_btnMessage.SetTextAlign(0);
    m_btnMessage.SetTextColor(0x5E5E5E);
    m_btnMessage.SetTextLabel();

    const QString complete = ExtractSkinImage(136, u"heyu_complete.png");
    m_btnFinish.SetCaption(m_btnFinish.text());
    m_btnFinish.SetImage(complete, 4);
    m_btnFinish.SetTextColor(0xFFFFFF);
    m_btnFinish.SetTabStop(true);

    connect(&m_btnFinish, &QAbstractButton::clicked, this, &CPage3::OnFinish);
    return 1;
}

void CPage3::OnFinish() {
    SendMessage(GetParentHandle(this), WM_LAUNCH_PRODUCT, 0, 0);
    PostQuitMessage(0);
}

} // namespace heyu
