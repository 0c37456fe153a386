// A folder of the user's own that nobody else may enter: the run logs and the installer's state.
#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>

namespace heyu {

// Creates every missing folder of the absolute `path` with mode 0700, then opens the last one
// without following a link; nothing unless it is a directory of ours. Its mode is set to 0700
// when others could enter it. The descriptor is for the *at() calls on the folder's files.
UniqueFd OpenPrivateFolder(const QByteArray& path);

} // namespace heyu
