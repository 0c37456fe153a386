// What the installation run tells its page, typed. The one place where these become window
// messages; callers pass enums and byte counts.
#pragma once

#include "install/install_driver.h"
#include "install/install_status.h"
#include "platform/messages.h"

#include <QtGlobal>

namespace heyu {

// WM_INSTALL_STATUS, posted; nothing when the page is gone.
void PostInstallStatus(WindowHandle page, InstallStatus status, qint64 detail = 0);

// WM_DOWNLOAD_PROGRESS, posted; nothing when the page is gone.
void PostDownloadProgress(WindowHandle page, qint64 total, qint64 received);

// WM_INSTALL_STATE, sent: returns once the page has taken it. `cause` goes with a failure.
void SendInstallState(WindowHandle page, InstallState state, FailureCause cause);

} // namespace heyu
