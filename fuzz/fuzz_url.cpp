// Feeds any text to the URL splitter of the connect probe. Input: one mode byte (bit 0 clear: the
// rest is UTF-8; set: the rest is UTF-16 LE code units, unpaired surrogates included), then the text.
#include "engine/url_host_port.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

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

    const std::optional<heyu::HostPort> split = heyu::SplitHostPort(url);
    if (!split)
        return 0;
    Check(split->port >= 1 && split->port <= 65535);
    Check(!split->host.empty());
    // The host is handed to the resolver as a C string: no embedded terminator, blank or control
    // character may reach it.
    for (char c : split->host)
        Check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
    // Splitting is a pure function of the text.
    const std::optional<heyu::HostPort> again = heyu::SplitHostPort(url);
    Check(again && again->host == split->host && again->port == split->port);
    return 0;
}
