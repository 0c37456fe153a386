/*
 * Turns counted report rows into the two printed forms. The table takes two passes: the first adds
 * up the totals and finds how wide each count column must be, the second formats the header, the
 * rows and the totals line through one shared lambda. The CSV form needs no widths and goes
 * through the rows once. Both take their last figure from SuccessShare, where a negative result
 * means there is nothing to divide by.
 */
#include "publish/report_table.h"

#include <algorithm>
#include <array>
#include <string>

namespace heyu::publish {

namespace {

constexpr std::array<const char*, 4> kTypeHeaders = {"1 verified", "2 mismatch", "3 no digest", "4 quit"};

// Counts {3, 1, 0, 5} give 3 of 4, so "75.0%" for the table or "0.7500" for CSV; without verdicts
// the table shows "-" and CSV an empty field.
std::string Share(const ReportCounts& counts, bool percent) {
    const double share = SuccessShare(counts);
    if (share < 0)
        return percent ? "-" : "";
    char text[32];
    if (percent)
        std::snprintf(text, sizeof text, "%.1f%%", share * 100.0);
    else
        std::snprintf(text, sizeof text, "%.4f", share);
    return text;
}

void AppendRight(std::string& line, const std::string& text, std::size_t width) {
    line.append(width > text.size() ? width - text.size() : 0, ' ');
    line.append(text);
}

// Quotes a field only when it holds a comma, a quote, CR or LF, and doubles the quotes inside it:
// a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace

QByteArray StatsTable(const std::vector<ReportRow>& rows, std::uint64_t malformed) {
    ReportCounts totals{};
    std::array<std::size_t, 4> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = std::string(kTypeHeaders[i]).size();
    for (const ReportRow& row : rows) {
        for (std::size_t i = 0; i < totals.size(); ++i) {
            totals[i] += row.counts[i];
            widths[i] = std::max(widths[i], std::to_string(row.counts[i]).size());
        }
    }
    // A sum can have more digits than any single row: 60 and 70 make 130, which needs three
    // places.
    for (std::size_t i = 0; i < totals.size(); ++i)
        widths[i] = std::max(widths[i], std::to_string(totals[i]).size());

    const auto line = [&](const std::string& day, const std::array<std::string, 4>& cells,
                          const std::string& share, const std::string& distributor) {
        std::string text = day;
        // The max keeps the unsigned subtraction from wrapping when a day is longer than ten
        // characters.
        text.append(std::max<std::size_t>(10, day.size()) - day.size(), ' ');
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text.append("  ");
            AppendRight(text, cells[i], widths[i]);
        }
        text.append("  ");
        AppendRight(text, share, 7);
        text.append("  ");
        text.append(distributor);
        // The totals line has an empty distributor and would otherwise end in the column gap.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + '\n';
    };
    const auto cells = [](const ReportCounts& counts) {
        std::array<std::string, 4> texts;
        for (std::size_t i = 0; i < counts.size(); ++i)
            texts[i] = std::to_string(counts[i]);
        return texts;
    };

    std::string out = line("day", {kTypeHeaders[0], kTypeHeaders[1], kTypeHeaders[2], kTypeHeaders[3]},
                           "success", "distributor");
    for (const ReportRow& row : rows)
        out += line(row.day, cells(row.counts), Share(row.counts, true), row.distributor);
    out += line("all", cells(totals), Share(totals, true), "");
    out += std::to_string(malformed) + " malformed line(s) skipped\n";
    return QByteArray::fromStdString(out);
}

QByteArray StatsCsv(const std::vector<ReportRow>& rows) {
    std::string out = "day,distributor,verified,mismatch,no_digest,quit,success_share\r\n";
    for (const ReportRow& row : rows) {
        out += row.day + ',' + CsvField(row.distributor);
        for (const std::uint64_t count : row.counts)
            out += ',' + std::to_string(count);
        out += ',' + Share(row.counts, false) + "\r\n";
    }
    return QByteArray::fromStdString(out);
}

} // namespace heyu::publish
