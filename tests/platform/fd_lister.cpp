// A child that reports the descriptors it was started with: one "<fd> <target>" a line, written to
// the file named by $HEYU_FD_LIST_OUT (first beside it, then renamed, so a reader never sees half
// a list). The descriptor it reads /proc/self/fd through is left out.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <string>
#include <unistd.h>

int main() {
    const char* out = std::getenv("HEYU_FD_LIST_OUT");
    if (!out)
        return 2;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 3;
    const int own = ::dirfd(dir);
    std::string list;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        list += std::string(entry->d_name) + " " + (n > 0 ? std::string(target, n) : std::string("?")) + "\n";
    }
    ::closedir(dir);

    const std::string part = std::string(out) + ".part";
    std::FILE* f = std::fopen(part.c_str(), "we");
    if (!f)
        return 4;
    const bool written = std::fputs(list.c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !written)
        return 4;
    return std::rename(part.c_str(), out) == 0 ? 0 : 4;
}
