// libcurl, loaded on first use. Linking it would load it and the some thirty libraries it pulls in
// before main, and the installer's window would wait for them; nothing needs them before the
// first probe, transfer or report, which all run after the window shows.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace heyu {

// The libcurl entry points the engine uses.
struct CurlLibrary {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*free)(void*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The library, loaded and globally set up once (curl_global_init) on the first call from any
// thread; never unloaded. The first of libcurl.so.4 (OpenSSL) and libcurl-gnutls.so.4 (GnuTLS)
// that loads with every entry point; the run log names it and its version, or why each name
// failed. nullptr when neither does: the caller's transfer then fails as one that could not start.
const CurlLibrary* Curl();

// Tests only: the names the first Curl() tries instead, in order. False, changing nothing, once a
// load has begun: the library is loaded once per process.
bool SetCurlLibraryNamesForTesting(std::vector<std::string> names);

// An easy handle's owner. Handles come only from a loaded library, so Curl() is there to end them.
struct CurlEasyCleanup {
    void operator()(CURL* curl) const { Curl()->easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

} // namespace heyu
