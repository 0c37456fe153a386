// The install report to the statistics server.
#pragma once

#include <QString>

namespace heyu {

enum : int { REPORT_MD5_MATCH = 1, REPORT_MD5_MISMATCH = 2, REPORT_NO_MD5 = 3, REPORT_CANCELLED = 4 };

// The report URL: the report base, "oemid=" and the identifier percent-encoded, "&type=" and the
// type.
QString BuildReportUrl(int type, const QString& oemId);

// Sends one report with an HTTP GET and waits for the answer, which is not read; every failure
// is dropped silently. Returns 1.
int ReportInstall(int type, QString oemId);

} // namespace heyu
