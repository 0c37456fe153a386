#include "install/page_messages.h"

namespace heyu {

void PostInstallStatus(WindowHandle page, InstallStatus status, qint64 detail) {
    if (IsWindow(page))
        PostMessage(page, WM_INSTALL_STATUS, static_cast<WPARAM>(status), static_cast<LPARAM>(detail));
}

void PostDownloadProgress(WindowHandle page, qint64 total, qint64 received) {
    if (IsWindow(page))
        PostMessage(page, WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(total), static_cast<LPARAM>(received));
}

void SendInstallState(WindowHandle page, InstallState state, FailureCause cause) {
    SendMessage(page, WM_INSTALL_STATE, static_cast<WPARAM>(static_cast<int>(state)),
                static_cast<LPARAM>(cause));
}

} // namespace heyu
