// Fetches the banner page and what it refers to into memory, under limits the page cannot get
// around: the page comes over plain HTTP, so whoever is on the network decides what it holds.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace heyu {

struct BannerLimits {
    qint64 totalBytes = qint64{2} << 20; // every body together
    int resources = 16;                  // requests, the page's own included (redirects are not counted)
    std::chrono::milliseconds totalTime{10000};
    int redirects = 5; // per request: a redirect loop ends here
};

struct BannerResource {
    QString url; // where the body came from, after redirects: relative references resolve against it
    QByteArray body;
};

// One banner's fetches. Every request draws on the same budget of bytes, requests and time, which
// starts with the object: once it is spent, each further Fetch fails at once. http and https only,
// redirects included. Blocking: meant for a thread of its own, never the window's.
class BannerFetcher {
public:
    explicit BannerFetcher(const BannerLimits& limits = {}, const std::atomic<bool>* cancelled = nullptr);

    // The whole body of a 2xx answer to `url`, or nothing: refused scheme, no connection, an error
    // status, a body beyond what is left of the bytes, time run out, cancelled, or no budget left.
    std::optional<BannerResource> Fetch(const QString& url);

    // What is left.
    qint64 bytesLeft() const { return m_bytesLeft; }
    int requestsLeft() const { return m_requestsLeft; }

private:
    std::chrono::steady_clock::time_point m_deadline;
    qint64 m_bytesLeft;
    int m_requestsLeft;
    int m_redirects;
    const std::atomic<bool>* m_cancelled;
};

} // namespace heyu
