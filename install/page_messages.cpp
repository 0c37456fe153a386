/*
 * Turns typed reports into window messages: status and progress are posted without waiting and
 * only to a live page, while the state is sent, so the caller waits for the page's handler.
 */
#include "install/page_messages.h"

namespace heyu {

void PostInstallStatus(WindowHandle page, InstallStatus status, qint64 detail) {
    if (IsWindow(page))
        PostValues(page, WM_INSTALL_STATUS, static_cast<qint64>(status), detail);
}

void PostDownloadProgress(WindowHandle page, qint64 total, qint64 received) {
    if (IsWindow(page))
        PostValues(page, WM_DOWNLOAD_PROGRESS, total, received);
}

void SendInstallState(WindowHandle page, InstallState state, FailureCause cause) {
    SendValues(page, WM_INSTALL_STATE, static_cast<int>(state), static_cast<qint64>(cause));
}

} // namespace heyu
