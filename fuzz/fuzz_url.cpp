// Feeds any text to the URL splitter of the connect probe. Input: one mode byte (bit 0 clear: the
// rest is UTF-8; set: the rest is UTF-16 LE code units, unpaired surrogates included), then the text.
#include "engine/url_host_port.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// libcurl's parser is not instrumented, so the fuzzer would see no difference between inputs it
// accepts in different ways. Its outcomes are counted here instead: libFuzzer reads this section
// as coverage, and keeps an input that reaches an outcome not seen before.
constexpr int kOutcomeKinds = 64;
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t g_outcomes[10][kOutcomeKinds];

void Count(int row, int kind) {
    kind = kind < 0 ? 0 : (kind >= kOutcomeKinds ? kOutcomeKinds - 1 : kind);
    ++g_outcomes[row][kind];
}

void CountParserOutcomes(const QByteArray& narrow) {
    CURLU* url = curl_url();
    if (!url)
        return;
    Count(0, curl_url_set(url, CURLUPART_URL, narrow.constData(), 0));
    const CURLUPart parts[] = {CURLUPART_SCHEME, CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_HOST,
                               CURLUPART_ZONEID, CURLUPART_PORT, CURLUPART_PATH,     CURLUPART_QUERY};
    int row = 1;
    for (CURLUPart part : parts) {
        char* text = nullptr;
        const CURLUcode code = curl_url_get(url, part, &text, 0);
        Count(row++, code == CURLUE_OK && text
                         ? 32 + static_cast<int>(std::min<std::size_t>(std::strlen(text), 31))
                         : code);
        curl_free(text);
    }
    curl_url_cleanup(url);
}

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype restSize = static_cast<qsizetype>(size - 1);
    QString url;
    if (data[0] & 1) {
        url.resize(restSize / 2);
        for (qsizetype i = 0; i < url.size(); ++i)
            url[i] = QChar(static_cast<char16_t>(static_cast<std::uint8_t>(rest[2 * i]) |
                                                 static_cast<std::uint8_t>(rest[2 * i + 1]) << 8));
    } else {
        url = QString::fromUtf8(rest, restSize);
    }

    CountParserOutcomes(url.toUtf8());
    const std::optional<heyu::HostPort> split = heyu::SplitHostPort(url);
    Count(9, split ? (split->port == 80 ? 1 : split->port == 21 ? 2 : 3) : 0);
    if (!split)
        return 0;
    Check(split->port >= 1 && split->port <= 65535);
    Check(!split->host.empty());
    // The host is handed to the resolver as a C string: no embedded terminator, blank or line
    // break may reach it. libcurl decodes percent escapes in the host and refuses every control
    // character below a space, but lets DEL (%7f) through; such a name simply fails to resolve.
    for (char c : split->host)
        Check(static_cast<unsigned char>(c) > 0x20);
    // Splitting is a pure function of the text.
    const std::optional<heyu::HostPort> again = heyu::SplitHostPort(url);
    Check(again && again->host == split->host && again->port == split->port);
    return 0;
}
