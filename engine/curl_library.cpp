#include "engine/curl_library.h"

#include "platform/run_log.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace heyu {

namespace {

template <typename Fn> bool Resolve(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    return fn != nullptr;
}

// The names tried, in order: Debian's two flavours with the same interface, OpenSSL's and then
// GnuTLS's. A desktop usually has at least one, and either verifies against the system's certificate
// store. Only a test names others, before the first load.
struct Names {
    std::mutex mutex;
    std::vector<std::string> list{"libcurl.so.4", "libcurl-gnutls.so.4"};
    bool taken = false; // a load has read the list: it is fixed from then on
};

Names& LibraryNames() {
    static Names names;
    return names;
}

const CurlLibrary* LoadOne(const std::string& name) {
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        RunLog(QStringLiteral("libcurl: %1 cannot be loaded: %2")
                   .arg(QString::fromStdString(name), QString::fromLocal8Bit(::dlerror())));
        return nullptr;
    }
    static CurlLibrary curl;
    CurlLibrary candidate{};
    CURLcode (*globalInit)(long) = nullptr;
    char* (*version)() = nullptr;
    const bool complete = Resolve(library, "curl_global_init", globalInit) &&
                          Resolve(library, "curl_version", version) &&
                          Resolve(library, "curl_easy_init", candidate.easy_init) &&
                          Resolve(library, "curl_easy_cleanup", candidate.easy_cleanup) &&
                          Resolve(library, "curl_easy_setopt", candidate.easy_setopt) &&
                          Resolve(library, "curl_easy_perform", candidate.easy_perform) &&
                          Resolve(library, "curl_easy_getinfo", candidate.easy_getinfo) &&
                          Resolve(library, "curl_easy_strerror", candidate.easy_strerror) &&
                          Resolve(library, "curl_url", candidate.url) &&
                          Resolve(library, "curl_url_cleanup", candidate.url_cleanup) &&
                          Resolve(library, "curl_url_set", candidate.url_set) &&
                          Resolve(library, "curl_url_get", candidate.url_get) &&
                          Resolve(library, "curl_free", candidate.free) &&
                          Resolve(library, "curl_slist_append", candidate.slist_append) &&
                          Resolve(library, "curl_slist_free_all", candidate.slist_free_all);
    if (!complete) {
        RunLog(QStringLiteral("libcurl: %1 lacks an entry point: %2")
                   .arg(QString::fromStdString(name), QString::fromLocal8Bit(::dlerror())));
        ::dlclose(library); // nothing of it ran
        return nullptr;
    }
    // Explicit and once: the implicit set-up inside the first curl_easy_init is not safe against
    // a simultaneous first use on another thread.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        RunLog(QStringLiteral("libcurl: %1's global set-up failed").arg(QString::fromStdString(name)));
        return nullptr;
    }
    curl = candidate;
    RunLog(QStringLiteral("libcurl: %1 loaded, %2")
               .arg(QString::fromStdString(name), QString::fromUtf8(version())));
    return &curl;
}

const CurlLibrary* Load() {
    std::vector<std::string> list;
    {
        Names& names = LibraryNames();
        std::lock_guard<std::mutex> lock(names.mutex);
        names.taken = true;
        list = names.list;
    }
    for (const std::string& name : list)
        if (const CurlLibrary* curl = LoadOne(name))
            return curl;
    RunLog(QStringLiteral("libcurl: none could be loaded; nothing can be downloaded"));
    return nullptr;
}

} // namespace

const CurlLibrary* Curl() {
    static std::once_flag once;
    static const CurlLibrary* loaded = nullptr;
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}

bool SetCurlLibraryNamesForTesting(std::vector<std::string> names) {
    Names& current = LibraryNames();
    std::lock_guard<std::mutex> lock(current.mutex);
    if (current.taken)
        return false;
    current.list = std::move(names);
    return true;
}

} // namespace heyu
