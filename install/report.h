// The distributor's identity and the install report to the statistics server.
#pragma once

#include <QString>

namespace heyu {

enum : int { REPORT_MD5_MATCH = 1, REPORT_MD5_MISMATCH = 2, REPORT_NO_MD5 = 3, REPORT_CANCELLED = 4 };

// The folder of the running installer executable, without a trailing '/'.
QString GetInstallerDir();

// The OEM identifier from oem.ini next to the installer (section "oem", key "OemID", default "0",
// at most 63 units), cached after the first non-empty read. Only a regular file of at most 64 KiB,
// not a link, is read; anything else gives "0". Safe to call from any thread.
QString GetOemId();

// Forgets the cached identifier (tests).
void ResetOemIdCacheForTesting();

// The report URL: the report base, "oemid=" and the identifier percent-encoded, "&type=" and the
// type.
QString BuildReportUrl(int type, const QString& oemId);

// Sends one report with an HTTP GET and waits for the answer, which is not read; every failure
// is dropped silently. Returns 1.
int ReportInstall(int type, QString oemId);

} // namespace heyu
