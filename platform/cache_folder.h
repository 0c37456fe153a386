// The user's own folder for partial downloads: <$XDG_CACHE_HOME or ~/.cache>/heyu-setup/, mode
// 0700. A package is written, checked and started only from here, so no other account can swap
// the file between its check and its start, and a download broken off survives for the next run.
#pragma once

#include <QString>

namespace heyu {

// The folder, ending with '/', created 0700 when missing. Refused (empty result) when it is a
// link, no directory, not owned by the effective user, or open to group or others, and when no
// base folder is known ($XDG_CACHE_HOME and $HOME both unset or relative).
QString PackageCacheFolder();

} // namespace heyu
