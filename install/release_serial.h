// The highest release serial this installer has verified for the user, kept in the user's private
// state folder (the run logs' folder, 0700). A statement with a lower serial is an older release
// served again, and is refused.
#pragma once

#include <QString>

#include <cstdint>

namespace heyu {

// The file's name in the state folder.
inline constexpr char kReleaseSerialFile[] = "release-serial";

// The serial remembered in `stateFolder` (default: RunLogFolder()); 0 when none is, or when the
// file is not a regular file of the user's own.
std::int64_t RememberedSerial(const QString& stateFolder = QString());

// Remembers `serial` in `stateFolder` unless a higher one is remembered already. The file is
// replaced in one step (a new file renamed over the old), so a crash leaves the old serial or the
// new one, never a part. False when it could not be written.
bool RememberSerial(std::int64_t serial, const QString& stateFolder = QString());

} // namespace heyu
