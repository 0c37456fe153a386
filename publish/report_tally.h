// The install reports of the statistics endpoint's access logs, counted per day and distributor.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace heyu::publish {

// Reports of types 1 to 4, at index type - 1.
using ReportCounts = std::array<std::uint64_t, 4>;

struct ReportRow {
    std::string day;         // YYYY-MM-DD
    std::string distributor; // the OEM identifier, percent-decoding undone
    ReportCounts counts{};
};

class ReportTally {
public:
    // Counts one line (without its line end): a report, or a malformed line.
    void addLine(std::string_view line);
    // Counts every line of the log file `path`, plain or gzip'd (rotated files may come in any
    // order: counts only add up). False, with `error` set, when the file cannot be opened or read
    // to its end; the lines read before stay counted.
    bool addFile(const QString& path, QString* error);

    std::uint64_t reports() const { return m_reports; }
    std::uint64_t malformed() const { return m_malformed; }
    // One row per day and distributor, by day, then by identifier.
    std::vector<ReportRow> rows() const;

private:
    // Keyed by the day's ten characters followed by the identifier as logged.
    std::unordered_map<std::string, ReportCounts> m_counts;
    std::string m_key; // reused for every line, so that counting allocates only for a new key
    std::uint64_t m_reports = 0;
    std::uint64_t m_malformed = 0;
};

// The share of verified installations among the downloads that ended in a verdict (types 1 to 3:
// every installer that finished its download sends exactly one of them); negative when there
// were none. A quit (type 4) may follow any of them, so it stays out.
double SuccessShare(const ReportCounts& counts);

} // namespace heyu::publish
