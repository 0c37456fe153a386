// A setup package that takes its time: "<package> [/S] /D=<folder>" sleeps HEYU_SLOW_SETUP_MS
// (1000 ms unless set), then writes <folder>/setup-done and ends with 0. Anything after the
// program's own image (padding that sizes the download) is ignored by the loader.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::string last = argc > 1 ? argv[argc - 1] : std::string();
    if (last.rfind("/D=", 0) != 0 || last.size() == 3)
        return 2;
    std::string folder = last.substr(3);
    if (folder.back() != '/')
        folder += '/';
    const char* ms = std::getenv("HEYU_SLOW_SETUP_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoi(ms) : 1000));
    std::ofstream done(folder + "setup-done", std::ios::trunc);
    done << "done\n";
    return done.flush() ? 0 : 4;
}
