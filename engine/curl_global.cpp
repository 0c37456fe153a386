#include "engine/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace heyu {

void EnsureCurlGlobalInit() {
    // Explicit and guarded: the implicit set-up inside the first curl_easy_init is not safe against
    // a simultaneous first use on another thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace heyu
