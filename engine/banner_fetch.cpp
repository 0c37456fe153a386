#include "engine/banner_fetch.h"

#include "engine/curl_library.h"

#include <curl/curl.h>

#include <algorithm>

namespace heyu {

namespace {

// A page can refer to anything; only the web's own two schemes are fetched, and followed.
constexpr char kBannerProtocols[] = "http,https";

struct Sink {
    QByteArray* body;
    qint64 limit;
    bool overflow = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t bytes = size * count;
    if (sink.body->size() + qint64(bytes) > sink.limit) {
        // A short count ends the transfer: an endless page stops at the budget.
        sink.overflow = true;
        return 0;
    }
    sink.body->append(data, qsizetype(bytes));
    return bytes;
}

int Progress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(userData);
    return cancelled && cancelled->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

BannerFetcher::BannerFetcher(const BannerLimits& limits, const std::atomic<bool>* cancelled)
    : m_deadline(std::chrono::steady_clock::now() + limits.totalTime), m_bytesLeft(limits.totalBytes),
      m_requestsLeft(limits.resources), m_redirects(limits.redirects), m_cancelled(cancelled) {}

std::optional<BannerResource> BannerFetcher::Fetch(const QString& url) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(m_deadline - steady_clock::now());
    if (m_requestsLeft <= 0 || m_bytesLeft <= 0 || left.count() <= 0)
        return std::nullopt;
    if (m_cancelled && m_cancelled->load(std::memory_order_relaxed))
        return std::nullopt;
    --m_requestsLeft;

    const CurlLibrary* lib = Curl();
    if (!lib)
        return std::nullopt;
    CurlEasy curl(lib->easy_init());
    if (!curl)
        return std::nullopt;

    const QByteArray narrowUrl = url.toUtf8();
    QByteArray body;
    Sink sink{&body, m_bytesLeft};
    CURL* h = curl.get();
    lib->easy_setopt(h, CURLOPT_URL, narrowUrl.constData());
    lib->easy_setopt(h, CURLOPT_PROTOCOLS_STR, kBannerProtocols);
    lib->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kBannerProtocols);
    lib->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(h, CURLOPT_MAXREDIRS, long(m_redirects));
    lib->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The whole transfer, name lookup and connect included, ends with the banner's time.
    lib->easy_setopt(h, CURLOPT_TIMEOUT_MS, long(left.count()));
    lib->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(left.count()));
    // A body announced larger than the budget is refused before it is sent.
    lib->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_bytesLeft));
    lib->easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    lib->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    lib->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    lib->easy_setopt(h, CURLOPT_XFERINFODATA, m_cancelled);
    // No Accept-Encoding is sent and nothing is decompressed: the bytes counted are the bytes kept.

    const CURLcode code = lib->easy_perform(h);
    // A body that ran past what was left has taken all of it.
    m_bytesLeft = sink.overflow ? 0 : m_bytesLeft - body.size();
    if (code != CURLE_OK || sink.overflow)
        return std::nullopt;
    long status = 0;
    lib->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return std::nullopt;
    const char* effective = nullptr;
    lib->easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    return BannerResource{effective ? QString::fromUtf8(effective) : url, std::move(body)};
}

} // namespace heyu
