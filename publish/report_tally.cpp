#include "publish/report_tally.h"

#include "publish/report_line.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace heyu::publish {

namespace {

struct GzCloser {
    void operator()(gzFile file) const { gzclose(file); }
};
using GzFile = std::unique_ptr<gzFile_s, GzCloser>;

// A line longer than this is no line nginx wrote with this format (the request line is not in
// it); its bytes are dropped up to the next line end and it counts as one malformed line.
constexpr std::size_t kLongestLine = 64 * 1024;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The installer percent-encodes the identifier; the publisher knows it as written in oem.ini.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

} // namespace

void ReportTally::addLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::optional<ReportLine> report = ParseReportLine(line);
    if (!report) {
        ++m_malformed;
        return;
    }
    m_key.assign(report->day);
    m_key.append(report->oemId);
    auto it = m_counts.find(m_key);
    if (it == m_counts.end())
        it = m_counts.emplace(m_key, ReportCounts{}).first;
    ++it->second[static_cast<std::size_t>(report->type - 1)];
    ++m_reports;
}

bool ReportTally::addFile(const QString& path, QString* error) {
    // zlib reads a plain file as it is, so rotated logs need no telling apart.
    const GzFile file(gzopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    gzbuffer(file.get(), 256 * 1024);

    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk + kLongestLine);
    std::size_t held = 0;  // bytes of an unfinished line at the start of the buffer
    bool skipping = false; // inside an overlong line, dropping bytes up to its end
    bool readToEnd = true;
    for (;;) {
        const int got = gzread(file.get(), buffer.data() + held, static_cast<unsigned>(kChunk));
        if (got < 0) {
            // A gzip'd log cut short (still being compressed, or damaged): what came before counts.
            int code = 0;
            const char* message = gzerror(file.get(), &code);
            *error = QStringLiteral("%1: read error: %2").arg(path, QString::fromLocal8Bit(message));
            readToEnd = false;
            break;
        }
        if (got == 0)
            break;
        const char* const end = buffer.data() + held + got;
        const char* line = buffer.data();
        while (const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line))) {
            if (skipping)
                skipping = false;
            else
                addLine(std::string_view(line, static_cast<std::size_t>(newline - line)));
            line = newline + 1;
        }
        held = static_cast<std::size_t>(end - line);
        if (skipping || held > kLongestLine) {
            if (!skipping)
                ++m_malformed;
            skipping = true;
            held = 0;
        } else {
            std::memmove(buffer.data(), line, held);
        }
    }
    // The last line of a log cut off while it was written has no line end: it counts as far as
    // it goes (a malformed line, unless it happens to be whole).
    if (held > 0 && !skipping)
        addLine(std::string_view(buffer.data(), held));
    if (readToEnd) {
        // zlib ends a gzip'd file cut short like a whole one and tells only when asked.
        int code = Z_OK;
        const char* message = gzerror(file.get(), &code);
        if (code != Z_OK) {
            *error = QStringLiteral("%1: read error: %2").arg(path, QString::fromLocal8Bit(message));
            readToEnd = false;
        }
    }
    return readToEnd;
}

std::vector<ReportRow> ReportTally::rows() const {
    // Two spellings of one identifier ("a b" percent-encoded or not) are one distributor.
    std::map<std::pair<std::string, std::string>, ReportCounts> merged;
    for (const auto& [key, counts] : m_counts) {
        ReportCounts& row = merged[{key.substr(0, 10), PercentDecoded(std::string_view(key).substr(10))}];
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] += counts[i];
    }
    std::vector<ReportRow> rows;
    rows.reserve(merged.size());
    for (auto& [key, counts] : merged)
        rows.push_back(ReportRow{key.first, key.second, counts});
    return rows;
}

double SuccessShare(const ReportCounts& counts) {
    const std::uint64_t verdicts = counts[0] + counts[1] + counts[2];
    return verdicts == 0 ? -1.0 : static_cast<double>(counts[0]) / static_cast<double>(verdicts);
}

} // namespace heyu::publish
