// Options set on one libcurl handle, each result examined. A libcurl that lacks an option (the
// protocol lists before 7.85, say) answers CURLE_UNKNOWN_OPTION and goes on without it: a
// restriction the transfer relies on would silently be gone.
#pragma once

#include "engine/curl_library.h"
#include "platform/run_log.h"

#include <QString>

namespace heyu {

class CurlOptions {
public:
    CurlOptions(const CurlLibrary* lib, CURL* curl) : m_lib(lib), m_curl(curl) {}

    // An option the transfer must not run without: a limit, a restriction, where the bytes go.
    template <typename T> void require(CURLoption option, T value) {
        if (const CURLcode code = m_lib->easy_setopt(m_curl, option, value); code != CURLE_OK) {
            Log(option, code, QStringLiteral("the transfer is refused"));
            m_complete = false;
        }
    }
    // An option the transfer does well without (the trace, the buffer size): only logged.
    template <typename T> void prefer(CURLoption option, T value) {
        if (const CURLcode code = m_lib->easy_setopt(m_curl, option, value); code != CURLE_OK)
            Log(option, code, QStringLiteral("going on without it"));
    }
    // Whether every required option was taken.
    bool complete() const { return m_complete; }

private:
    void Log(CURLoption option, CURLcode code, const QString& consequence) const {
        RunLog(QStringLiteral("libcurl option %1 not set: %2 (libcurl %3); %4")
                   .arg(static_cast<int>(option))
                   .arg(QString::fromUtf8(m_lib->easy_strerror(code)))
                   .arg(static_cast<int>(code))
                   .arg(consequence));
    }

    const CurlLibrary* m_lib;
    CURL* m_curl;
    bool m_complete = true;
};

} // namespace heyu
