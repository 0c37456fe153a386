// What heyu-publish stats prints: the counted reports as a table for reading or as CSV.
#pragma once

#include "publish/report_tally.h"

#include <QByteArray>

#include <vector>

namespace heyu::publish {

// Columns: day, the four report types, the success share, the distributor last (its identifier
// may be of any width and script). Ends with a line of totals and the malformed lines skipped.
QByteArray StatsTable(const std::vector<ReportRow>& rows, std::uint64_t malformed);

// RFC 4180: a header line, then one line per row; the share as a fraction with four decimals,
// empty when no download ended in a verdict. Lines end in CRLF.
QByteArray StatsCsv(const std::vector<ReportRow>& rows);

} // namespace heyu::publish
