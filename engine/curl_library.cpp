#include "engine/curl_library.h"

#include "platform/run_log.h"

#include <dlfcn.h>

#include <mutex>

namespace heyu {

namespace {

template <typename Fn> bool Resolve(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    return fn != nullptr;
}

const CurlLibrary* Load() {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        RunLog(QStringLiteral("libcurl cannot be loaded: ") + QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    static CurlLibrary curl;
    CURLcode (*globalInit)(long) = nullptr;
    const bool complete =
        Resolve(library, "curl_global_init", globalInit) &&
        Resolve(library, "curl_easy_init", curl.easy_init) &&
        Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
        Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
        Resolve(library, "curl_easy_perform", curl.easy_perform) &&
        Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
        Resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
        Resolve(library, "curl_url", curl.url) && Resolve(library, "curl_url_cleanup", curl.url_cleanup) &&
        Resolve(library, "curl_url_set", curl.url_set) && Resolve(library, "curl_url_get", curl.url_get) &&
        Resolve(library, "curl_free", curl.free) &&
        Resolve(library, "curl_slist_append", curl.slist_append) &&
        Resolve(library, "curl_slist_free_all", curl.slist_free_all);
    // Explicit and once: the implicit set-up inside the first curl_easy_init is not safe against
    // a simultaneous first use on another thread.
    if (!complete || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        RunLog(complete
                   ? QStringLiteral("libcurl's global set-up failed")
                   : QStringLiteral("libcurl lacks an entry point: ") + QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    return &curl;
}

} // namespace

const CurlLibrary* Curl() {
    static std::once_flag once;
    static const CurlLibrary* loaded = nullptr;
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}

} // namespace heyu
