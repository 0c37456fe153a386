#include "publish/report_line.h"

namespace heyu::publish {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// YYYY-MM-DD at the start of an ISO 8601 time.
bool IsDay(std::string_view text) {
    return text.size() == 10 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
           IsDigit(text[3]) && text[4] == '-' && IsDigit(text[5]) && IsDigit(text[6]) && text[7] == '-' &&
           IsDigit(text[8]) && IsDigit(text[9]);
}

} // namespace

std::optional<ReportLine> ParseReportLine(std::string_view line) {
    // nginx writes every '"' inside a variable as \x22, so the first quote of the line opens the
    // user agent and everything before it is ours. The type is read at its fixed place before the
    // quote: a hand-made request may put blanks or " type=" into the identifier.
    const std::size_t quote = line.find('"');
    if (quote == std::string_view::npos || line.back() != '"' || quote + 1 == line.size())
        return std::nullopt;
    const std::string_view head = line.substr(0, quote);

    const std::size_t timeEnd = head.find(' ');
    if (timeEnd == std::string_view::npos || timeEnd < 11 || head[10] != 'T' || !IsDay(head.substr(0, 10)))
        return std::nullopt;
    const std::size_t addressEnd = head.find(' ', timeEnd + 1);
    if (addressEnd == std::string_view::npos || addressEnd == timeEnd + 1)
        return std::nullopt;
    constexpr std::string_view kOem = "oemid=";
    const std::string_view rest = head.substr(addressEnd + 1);
    if (rest.substr(0, kOem.size()) != kOem)
        return std::nullopt;

    // What follows the identifier: " type=<one digit> ".
    constexpr std::string_view kType = " type=";
    if (rest.size() < kOem.size() + kType.size() + 2 || rest.back() != ' ')
        return std::nullopt;
    const std::size_t typeAt = rest.size() - kType.size() - 2;
    if (rest.substr(typeAt, kType.size()) != kType)
        return std::nullopt;
    const char digit = rest[rest.size() - 2];
    if (digit < '1' || digit > '4')
        return std::nullopt;
    if (typeAt < kOem.size())
        return std::nullopt;

    ReportLine report;
    report.day = head.substr(0, 10);
    report.oemId = rest.substr(kOem.size(), typeAt - kOem.size());
    report.type = digit - '0';
    return report;
}

} // namespace heyu::publish
