// A module planted under the banner module's file name, as anyone could leave one in a download
// folder: the moment it is loaded, before any of its functions is called, it writes the marker
// file named by HEYU_PLANTED_MARKER.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMarker() {
    const char* path = std::getenv("HEYU_PLANTED_MARKER");
    if (!path)
        return;
    if (std::FILE* f = std::fopen(path, "w")) {
        std::fputs("ran\n", f);
        std::fclose(f);
    }
}

} // namespace

// The entry point the installer looks for, so the module is a credible stand-in.
extern "C" __attribute__((visibility("default"))) void* heyu_create_banner(void*, const void*) {
    return nullptr;
}
