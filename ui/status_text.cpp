/*
 * Turns the codes a run reports into the progress page's captions. A value that matches no case
 * leaves its switch and reaches the return below it, so a number decoded from a message word still
 * gives a defined result.
 */
#include "ui/status_text.h"

namespace heyu {

QString InstallStatusText(InstallStatus status, qint64 detail) {
    switch (status) {
    case InstallStatus::ConnectingServer:
        return QStringLiteral("正在连接服务器...");
    case InstallStatus::SelectingMirror:
        return QStringLiteral("正在选择下载服务器...");
    case InstallStatus::Retrying:
        // A detail of 5 reads 网络中断，5秒后重试...
        return QStringLiteral("网络中断，%1秒后重试...").arg(detail);
    case InstallStatus::NextMirror:
        return QStringLiteral("正在换用第%1个下载服务器...").arg(detail);
    case InstallStatus::Restarting:
        return QStringLiteral("服务器不支持续传，正在重新下载...");
    case InstallStatus::CheckingPackage:
        return QStringLiteral("正在校验安装包...");
    }
    // CPage2::OnInstallStatus takes the empty string as "keep the current caption".
    return QString();
}

QString FailureText(FailureCause cause) {
    const QString failed = QStringLiteral("安装失败!");
    switch (cause) {
    case FailureCause::Folder:
        return failed + QStringLiteral("无法在安装目录中写入");
    case FailureCause::Network:
        return failed + QStringLiteral("无法下载安装包，请检查网络");
    case FailureCause::PackageCheck:
        return failed + QStringLiteral("安装包校验失败");
    case FailureCause::DiskFull:
        return failed + QStringLiteral("磁盘空间不足");
    case FailureCause::SetupProgram:
        return failed + QStringLiteral("安装程序运行失败");
    case FailureCause::NoCurl:
        return failed + QStringLiteral("系统缺少libcurl，无法下载");
    case FailureCause::Unspecified:
        // With no cause to name, the line stays the bare 安装失败! prefix.
        break;
    }
    return failed;
}

} // namespace heyu
