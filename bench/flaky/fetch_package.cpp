// Fetches one package URL the way an installation does (PackageFetcher: resume, retries) into the
// cache folder under $XDG_CACHE_HOME, without a window. Exit status 0 when the whole package
// arrived; the package is then left in the cache folder for the caller to check and remove.
// Usage: bench_fetch_package <url> <package name>
#include "engine/mirror.h"
#include "install/package_cache.h"
#include "install/package_fetch.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <url> <package name>\n", argv[0]);
        return 2;
    }
    heyu::PackageCache cache(QString::fromUtf8(argv[2]));
    if (!cache.valid()) {
        std::fprintf(stderr, "no cache folder\n");
        return 1;
    }
    heyu::PackageFetcher fetcher(cache, heyu::WindowHandle{});
    heyu::MirrorEntry entry;
    entry.url = QString::fromUtf8(argv[1]);
    const heyu::FetchResult result = fetcher.fetch(entry);
    return result.end == heyu::FetchEnd::Fetched ? 0 : 1;
}
