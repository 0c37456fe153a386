// The distributor's identity: the OEM identifier beside the installer.
#pragma once

#include <QString>

namespace heyu {

// The folder of the running installer executable, without a trailing '/'.
QString GetInstallerDir();

// The OEM identifier from oem.ini next to the installer (section "oem", key "OemID", default "0",
// at most 63 units), cached after the first non-empty read. Only a regular file of at most 64 KiB,
// not a link, is read; anything else gives "0". Safe to call from any thread.
QString GetOemId();

// Forgets the cached identifier (tests).
void ResetOemIdCacheForTesting();

} // namespace heyu
