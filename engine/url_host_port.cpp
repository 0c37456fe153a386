/*
 * Splits a URL into host and port with libcurl's own parser, giving nullopt when any step fails.
 */
#include "engine/url_host_port.h"

#include "engine/curl_library.h"

#include <memory>

namespace heyu {

namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { Curl()->url_cleanup(url); }
};

// Text from url_get belongs to libcurl's allocator and has to go back through its free.
struct TextFree {
    void operator()(char* text) const { Curl()->free(text); }
};
using CurlText = std::unique_ptr<char, TextFree>;

// Null stands for a part that is absent or cannot be read.
CurlText GetPart(CURLU* url, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    if (Curl()->url_get(url, part, &text, flags) != CURLUE_OK)
        return nullptr;
    return CurlText(text);
}

} // namespace

std::optional<HostPort> SplitHostPort(const QString& url) {
    const CurlLibrary* lib = Curl();
    if (!lib)
        return std::nullopt;
    std::unique_ptr<CURLU, UrlCleanup> handle(lib->url());
    if (!handle)
        return std::nullopt;
    // No scheme guessing: a text without a scheme is no URL.
    const QByteArray narrow = url.toUtf8();
    if (lib->url_set(handle.get(), CURLUPART_URL, narrow.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText host = GetPart(handle.get(), CURLUPART_HOST, 0);
    const CurlText port = GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || !port || host.get()[0] == '\0')
        return std::nullopt;
    bool ok = false;
    const int number = QByteArray(port.get()).toInt(&ok);
    // Port 0 parses as a number but cannot be connected to, so the accepted range is 1 to 65535.
    if (!ok || number <= 0 || number > 65535)
        return std::nullopt;
    return HostPort{std::string(host.get()), number};
}

} // namespace heyu
