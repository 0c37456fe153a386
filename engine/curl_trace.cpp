#include "engine/curl_trace.h"

#include "engine/curl_options.h"
#include "platform/run_log.h"

#include <QByteArray>

#include <string_view>

namespace heyu {

namespace {

// A header line sent, with any credential in it replaced by stars.
QByteArray Masked(std::string_view line) {
    static constexpr std::string_view kSecrets[] = {"PASS ", "Authorization:", "Proxy-Authorization:"};
    for (const std::string_view secret : kSecrets) {
        if (line.size() >= secret.size() &&
            QByteArrayView(line.data(), static_cast<qsizetype>(secret.size()))
                    .compare(QByteArrayView(secret.data(), static_cast<qsizetype>(secret.size())),
                             Qt::CaseInsensitive) == 0)
            return QByteArray(secret.data(), static_cast<qsizetype>(secret.size())).trimmed() + " ****";
    }
    return QByteArray(line.data(), static_cast<qsizetype>(line.size()));
}

int Trace(CURL*, curl_infotype type, char* data, std::size_t size, void*) {
    if (!RunLogIsOpen())
        return 0;
    const char* prefix = nullptr;
    switch (type) {
    case CURLINFO_TEXT:
        prefix = "* ";
        break;
    case CURLINFO_HEADER_IN:
        prefix = "< ";
        break;
    case CURLINFO_HEADER_OUT:
        prefix = "> ";
        break;
    default: // body data, in either direction, and TLS records stay out of the log
        return 0;
    }
    // A request's headers come as one block: each line gets its prefix and its mask.
    QByteArray text;
    std::string_view rest(data, size);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        text += prefix;
        text += type == CURLINFO_HEADER_OUT ? Masked(line) : QByteArray(line.data(), qsizetype(line.size()));
        text += '\n';
    }
    RunLogUtf8(text);
    return 0;
}

} // namespace

void TraceToRunLog(const CurlLibrary* lib, CURL* curl) {
    // Without the trace the transfer runs all the same; the log says why it has none.
    CurlOptions(lib, curl).prefer(CURLOPT_DEBUGFUNCTION, &Trace);
}

void LogTransferResult(const CurlLibrary* lib, CURL* curl, CURLcode result) {
    if (!RunLogIsOpen())
        return;
    long status = 0;
    curl_off_t received = 0;
    curl_off_t announced = -1;
    curl_off_t micros = 0;
    const char* url = nullptr;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    lib->easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    lib->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    lib->easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &micros);
    // The URL as given is known even when no connection was made.
    lib->easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
    const QString kind = url && QByteArray(url).toLower().startsWith("ftp:") ? QStringLiteral("FTP reply")
                                                                             : QStringLiteral("HTTP status");
    RunLog(QStringLiteral("transfer ended: %1 (libcurl %2), %3 %4, %5 bytes received of %6, %7 ms")
               .arg(QString::fromUtf8(lib->easy_strerror(result)))
               .arg(static_cast<int>(result))
               .arg(kind)
               .arg(status)
               .arg(received)
               .arg(announced < 0 ? QStringLiteral("an unknown size") : QString::number(announced))
               .arg(QString::number(static_cast<double>(micros) / 1000.0, 'f', 1)));
}

} // namespace heyu
