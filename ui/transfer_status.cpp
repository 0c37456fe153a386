/*
 * Words the three statuses that interrupt a transfer; nullopt tells the caller there is no caption
 * here, as distinct from an empty one.
 */
#include "ui/transfer_status.h"

namespace heyu {

std::optional<QString> TransferStatusText(InstallStatus status, qint64 detail) {
    switch (status) {
    case InstallStatus::Retrying:
        return QStringLiteral("网络连接中断，%1秒后重试...").arg(detail);
    case InstallStatus::NextMirror:
        // A detail of 2 gives 第2个.
        return QStringLiteral("正在尝试第%1个下载地址...").arg(detail);
    case InstallStatus::Restarting:
        return QStringLiteral("服务器不支持断点续传，正在重新下载...");
    default:
        return std::nullopt;
    }
}

} // namespace heyu
