// Where the install report goes. The host is the build's HEYU_BANNER_HOST (the statistics server
// is the banner's server); path and query separator are fixed. Tests point it at loopback.
#pragma once

#include <QString>

namespace heyu {

// http://<banner host>/webClient/client/onlineDownLoadAction.do?
QString DefaultReportBase();

// The process-wide report base, starting from the default. Set it before the first report is sent
// (tests do); it is read, never written, while an installation runs.
QString& ReportBase();

} // namespace heyu
