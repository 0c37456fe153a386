// The progress page's status line in words: what the run is doing while no progress shows, and
// why a run failed.
#pragma once

#include "install/install_status.h"

#include <QString>
#include <QtGlobal>

namespace heyu {

// The status line for WM_INSTALL_STATUS: `status` with its `detail` (seconds or a mirror's
// number, as install_status.h says). Empty for a value the page does not know.
QString InstallStatusText(InstallStatus status, qint64 detail);

// The status line of a failed run: "安装失败!" followed by the cause in a few words.
QString FailureText(FailureCause cause);

} // namespace heyu
