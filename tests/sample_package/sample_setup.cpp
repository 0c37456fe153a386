// A stand-in for the product's setup package.
//
// As a setup program:  <package> [/S] /D=<folder>
//   "/D=" must be the last argument; the folder is the rest of it, spaces and all. The program
//   records what it received in <folder>setup-args.txt (arguments after the program, one a line)
//   and <folder>setup-program.txt (the program path it was started as), then installs
//   <folder>Starter.exe (its own image, without any padding appended to the file) and
//   <folder>payload.txt, and writes the uninstall entry into the registry file when it can: the
//   system's when run as root, otherwise the user's own.
//   Exit codes: 0 installed, 2 no target folder, 4 the folder cannot be written; the variant built
//   with HEYU_SAMPLE_EXIT_CODE records its arguments and ends with that code, installing nothing.
//
// Started under the name Starter.exe it is the installed product's launcher: it counts its starts
// in the file "starter-ran" of its own folder.
#include "elf_size.h"

#include "platform/registry.h"
#include "platform/unique_fd.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef HEYU_SAMPLE_EXIT_CODE
constexpr int kForcedExitCode = HEYU_SAMPLE_EXIT_CODE;
#else
constexpr int kForcedExitCode = 0;
#endif

std::string SelfPath() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

int RunStarter() {
    const std::string self = SelfPath();
    if (self.empty())
        return 1;
    const std::string marker = fs::path(self).parent_path().string() + "/starter-ran";
    long count = 0;
    if (std::ifstream in(marker); in)
        in >> count;
    return WriteText(marker, std::to_string(count + 1) + "\n") ? 0 : 1;
}

// Copies the first `size` bytes of `from` into a new file `to` with mode 0755. Written beside
// the target and renamed over it, so a launcher still running from the old file is not disturbed.
bool CopyImage(const std::string& from, const std::string& to, std::uint64_t size) {
    heyu::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    const std::string part = to + ".part";
    heyu::UniqueFd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    if (!in || !out)
        return false;
    std::vector<char> block(1 << 16);
    while (size > 0) {
        const ssize_t n = ::read(in.get(), block.data(), std::min<std::uint64_t>(size, block.size()));
        if (n <= 0)
            return false;
        if (!heyu::WriteAll(out.get(), block.data(), static_cast<std::size_t>(n)))
            return false;
        size -= static_cast<std::uint64_t>(n);
    }
    if (::fchmod(out.get(), 0755) != 0 || ::close(out.release()) != 0)
        return false;
    return ::rename(part.c_str(), to.c_str()) == 0;
}

int RunSetup(int argc, char** argv) {
    const std::string last = argc > 1 ? argv[argc - 1] : std::string();
    if (last.rfind("/D=", 0) != 0 || last.size() == 3) {
        std::fprintf(stderr, "usage: %s [/S] /D=<folder>\n", argv[0]);
        return 2;
    }
    std::string folder = last.substr(3);
    if (folder.back() != '/')
        folder += '/';

    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + "\n";
    if (!WriteText(folder + "setup-args.txt", args) ||
        !WriteText(folder + "setup-program.txt", argv[0] + std::string("\n")))
        return 4;

    if (kForcedExitCode != 0)
        return kForcedExitCode;

    // Its own image through the process, not by name: the file it was started from may have been
    // renamed or replaced since.
    const std::string self = "/proc/self/exe";
    const std::uint64_t imageSize = self.empty() ? 0 : heyu::sample::ElfImageSize(self);
    if (imageSize == 0 || !CopyImage(self, folder + "Starter.exe", imageSize))
        return 4;
    if (!WriteText(folder + "payload.txt", "禾屿 sample payload\n"))
        return 4;
    // Where a setup program records how to remove the product; the installer proposes this folder
    // next time. An ordinary user records it in their own file, which the installer reads first.
    // A registry file that cannot be written is no reason to fail the installation.
    heyu::RegSetString(heyu::RegistryHive::LocalMachine,
                       QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\禾屿"),
                       QStringLiteral("UninstallString"), QString::fromUtf8(folder + "uninst.exe"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 0 ? fs::path(argv[0]).filename().string() : std::string();
    if (name == "Starter.exe")
        return RunStarter();
    return RunSetup(argc, argv);
}
