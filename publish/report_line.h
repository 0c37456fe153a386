// One line of the statistics endpoint's access log, as the log format heyu_report of
// deploy/nginx.conf writes it:
//     <time, ISO 8601> <client address> oemid=<id> type=<type> "<user agent>"
#pragma once

#include <optional>
#include <string_view>

namespace heyu::publish {

struct ReportLine {
    std::string_view day;   // YYYY-MM-DD, in the server's time zone
    std::string_view oemId; // as logged: percent-encoded by the installer, "-" when the query had none
    int type = 0;           // 1 to 4
};

// The report a line records, or nothing when the line is not one (another format, a cut line, a
// type other than 1 to 4). The views point into `line`.
std::optional<ReportLine> ParseReportLine(std::string_view line);

} // namespace heyu::publish
