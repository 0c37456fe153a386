// The status line's words while a package transfer retries, moves to the next mirror or starts
// again: what the user sees instead of a bar that stands still.
#pragma once

#include "install/install_status.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace heyu {

// The caption for `status` with its detail; nothing for statuses the transfer does not post.
std::optional<QString> TransferStatusText(InstallStatus status, qint64 detail);

} // namespace heyu
