// libcurl as a version before 7.85 meets a program that sets CURLOPT_PROTOCOLS_STR and
// CURLOPT_REDIR_PROTOCOLS_STR: every entry point is the system's own libcurl, but those two options
// are unknown to it. A test program finds this file as libcurl.so.4 through its run path, ahead of
// the system's.
//
// libcurl's header is not included: its prototypes differ between versions (the constness of a
// handle), and only the symbols' names matter to the loader. The numbers below are libcurl's
// (old_curl_test.cpp checks them against the header).
#include "curl_before_7_85.h"

#include <dlfcn.h>

#include <cstdarg>

namespace {

using Handle = void*;

void* Real() {
    static void* const library = ::dlopen(HEYU_REAL_LIBCURL, RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Fn> Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(Real(), name));
}

// The one argument after the option or info code: a long, a pointer or a curl_off_t, each passed
// in one integer register or stack slot on the platforms this runs on.
void* OneArgument(va_list args) {
    return va_arg(args, void*);
}

} // namespace

extern "C" {

int curl_global_init(long flags) {
    return Entry<int (*)(long)>("curl_global_init")(flags);
}
char* curl_version() {
    return Entry<char* (*)()>("curl_version")();
}
Handle curl_easy_init() {
    return Entry<Handle (*)()>("curl_easy_init")();
}
void curl_easy_cleanup(Handle curl) {
    Entry<void (*)(Handle)>("curl_easy_cleanup")(curl);
}
int curl_easy_setopt(Handle curl, int option, ...) {
    va_list args;
    va_start(args, option);
    void* const value = OneArgument(args);
    va_end(args);
    if (option == heyu::test::kCurlOptProtocolsStr || option == heyu::test::kCurlOptRedirProtocolsStr)
        return heyu::test::kCurlUnknownOption;
    return Entry<int (*)(Handle, int, ...)>("curl_easy_setopt")(curl, option, value);
}
int curl_easy_perform(Handle curl) {
    return Entry<int (*)(Handle)>("curl_easy_perform")(curl);
}
int curl_easy_getinfo(Handle curl, int info, ...) {
    va_list args;
    va_start(args, info);
    void* const out = OneArgument(args);
    va_end(args);
    return Entry<int (*)(Handle, int, ...)>("curl_easy_getinfo")(curl, info, out);
}
const char* curl_easy_strerror(int code) {
    return Entry<const char* (*)(int)>("curl_easy_strerror")(code);
}
Handle curl_url() {
    return Entry<Handle (*)()>("curl_url")();
}
void curl_url_cleanup(Handle url) {
    Entry<void (*)(Handle)>("curl_url_cleanup")(url);
}
int curl_url_set(Handle url, int part, const char* text, unsigned int flags) {
    return Entry<int (*)(Handle, int, const char*, unsigned int)>("curl_url_set")(url, part, text, flags);
}
int curl_url_get(Handle url, int part, char** text, unsigned int flags) {
    return Entry<int (*)(Handle, int, char**, unsigned int)>("curl_url_get")(url, part, text, flags);
}
void curl_free(void* p) {
    Entry<void (*)(void*)>("curl_free")(p);
}
void* curl_slist_append(void* list, const char* text) {
    return Entry<void* (*)(void*, const char*)>("curl_slist_append")(list, text);
}
void curl_slist_free_all(void* list) {
    Entry<void (*)(void*)>("curl_slist_free_all")(list);
}

} // extern "C"
