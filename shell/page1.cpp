#include "shell/page1.h"

#include "controls/clr_accessible.h"
#include "controls/skin_images.h"
#include "engine/curl_library.h"
#include "platform/registry.h"
#include "platform/run_log.h"
#include "shell/folder_browser.h"
#include "shell/install_dir.h"
#include "ui/dialog_template.h"
#include "ui/notice_box.h"
#include "ui/question.h"
#include "ui/quit.h"

#include <climits>

namespace heyu {

namespace {

enum : int { IDC_LABEL = 1002, IDC_CANCEL = 1003, IDC_FOLDER = 1004, IDC_BROWSE = 1005, IDC_INSTALL = 1006 };

constexpr DialogItem kItems[] = {
    {IDC_LABEL, DialogItemKind::PushButton, u"安装位置", 7, 7, 40, 14},
    {IDC_CANCEL, DialogItemKind::PushButton, u"取消安装", 7, 28, 40, 14},
    {IDC_FOLDER, DialogItemKind::Edit, u"", 53, 7, 201, 14},
    {IDC_BROWSE, DialogItemKind::PushButton, u"浏览", 258, 6, 41, 15},
    {IDC_INSTALL, DialogItemKind::PushButton, u"立即安装", 235, 25, 64, 18},
};
constexpr DialogTemplate kTemplate{CPage1::IDD, 305, 49, kItems};

const QString kCurlMissing = QStringLiteral(
    "系统中缺少网络组件 libcurl，无法下载安装包。请先安装 libcurl4 或 libcurl3-gnutls 后再运行安装程序。");

} // namespace

CPage1::CPage1() : PageBase(kTemplate, ShowCommand::Show) {}

CPage1::~CPage1() = default;

std::map<int, QWidget*> CPage1::DialogMembers() {
    return {{IDC_LABEL, &m_btnLabel},
            {IDC_CANCEL, &m_btnCancel},
            {IDC_BROWSE, &m_btnBrowse},
            {IDC_INSTALL, &m_btnInstall}};
}

void CPage1::OnInitDialog() {
    SetWhiteBackground(this);
    SetAccessibleRole(this, QAccessible::Pane);
    QLineEdit* edit = folderEdit();

    m_btnLabel.SetCaption(m_btnLabel.text());
    m_btnLabel.SetTextColor(qRgb(141, 141, 141));
    m_btnLabel.SetTextLabel(edit);

    m_btnCancel.SetCaption(m_btnCancel.text());
    m_btnCancel.SetTextColor(qRgb(24, 117, 173));

    const QString browse = ExtractSkinImage(135, QStringLiteral("heyu_browser.png"));
    m_btnBrowse.SetCaption(m_btnBrowse.text());
    m_btnBrowse.SetImage(browse, kPageButtonFrames);
    m_btnBrowse.SetTextColor(qRgb(106, 106, 106));

    const QString install = ExtractSkinImage(136, QStringLiteral("heyu_install.png"));
    m_btnInstall.SetCaption(m_btnInstall.text());
    m_btnInstall.SetImage(install, kPageButtonFrames);
    m_btnInstall.SetTextColor(qRgb(255, 255, 255));

    QString folder = FindExistingInstallDir();
    if (folder.isEmpty())
        folder = DefaultInstallDir();
    if (edit) {
        edit->setText(folder);
        edit->setAccessibleName(m_btnLabel.caption());
        // Enter in the box starts the installation, as the install button does.
        connect(edit, &QLineEdit::returnPressed, this, &CPage1::OnInstall);
        // The box has the focus when the window first shows.
        edit->setFocus(Qt::OtherFocusReason);
    }

    // Every button is reachable by Tab (the window keeps the reading order).
    for (ClrButton* button : {&m_btnCancel, &m_btnBrowse, &m_btnInstall})
        button->SetTabStop(true);

    connect(&m_btnCancel, &QAbstractButton::clicked, this, &CPage1::OnCancelInstall);
    connect(&m_btnBrowse, &QAbstractButton::clicked, this, &CPage1::OnBrowse);
    connect(&m_btnInstall, &QAbstractButton::clicked, this, &CPage1::OnInstall);
}

QLineEdit* CPage1::folderEdit() const {
    return qobject_cast<QLineEdit*>(GetDlgItem(this, IDC_FOLDER));
}

QString CPage1::FindExistingInstallDir() {
    // One unit more than the longest path, so that a value that was cut shows as too long.
    const std::optional<QString> value =
        RegQueryString(RegistryHive::LocalMachine, QString::fromUtf16(kUninstallKey),
                       QString::fromUtf16(kUninstallValue), PATH_MAX + 1);
    // Longer than any path of this system: it names no folder we can trust.
    if (!value || value->size() >= PATH_MAX)
        return QString();
    return FolderFromUninstallString(*value);
}

void CPage1::StartPage(const QString&) {
    m_btnInstall.setFocus(Qt::OtherFocusReason);
}

void CPage1::OnCancelInstall() {
    if (AskYesNo(this, QStringLiteral("是否退出安装?"), QStringLiteral("询问")))
        PostQuitMessage(0);
}

void CPage1::OnBrowse() {
    const QLineEdit* edit = folderEdit();
    const QString start = BrowseStartFolder(edit ? edit->text() : QString());
    const QString chosen = BrowseForFolder(this, QStringLiteral("请选择安装目录:"), start);
    if (chosen.isEmpty())
        return;
    if (QLineEdit* edit = folderEdit())
        edit->setText(AppendProductFolder(chosen));
}

void CPage1::OnInstall() {
    // A run without libcurl could fetch nothing. The start-up check has loaded it by now, unless
    // the click came first; then this waits for that load.
    if (!Curl()) {
        RunLog(QStringLiteral("install not started: no libcurl could be loaded"));
        m_bCurlMissingTold = true;
        ShowNotice(this, kCurlMissing, QStringLiteral("提示"));
        return;
    }
    QLineEdit* edit = folderEdit();
    const InstallDirChoice choice = TakeInstallDir(edit ? edit->text() : QString());
    if (choice.folder.isEmpty()) {
        // The page stays as it is, so the user can mend the text.
        ShowNotice(this, choice.problem, QStringLiteral("提示"));
        return;
    }
    if (edit)
        edit->setText(choice.folder); // the box shows the folder that is used
    m_strInstallDir = choice.folder;
    emit installRequested(m_strInstallDir);
}

void CPage1::OnCurlMissing() {
    if (m_bCurlMissingTold)
        return;
    m_bCurlMissingTold = true;
    ShowNotice(this, kCurlMissing, QStringLiteral("提示"));
}

} // namespace heyu
