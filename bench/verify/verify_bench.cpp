// VerifyAndReport checking a 1 GiB package, against md5sum on the same file, rounds alternated.
// The package is made in a temporary folder (removed at the end) and is in the page cache for both.
// The report goes to a refused loopback port, so it fails at once and costs no network time.
// Memory: the resident set's peak (VmHWM, reset before each check) above the resident set the
// process had before its first check, which includes the report's first use of libcurl.
// Last line: "verify <peak MiB above the baseline>"; the line before it gives the throughput ratio
// (md5sum's median time / VerifyAndReport's, so above 1 means faster than md5sum).
#include "bench/lib/bench_stats.h"
#include "engine/settings.h"
#include "install/package_check.h"
#include "install/report_settings.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kPackageSize = std::int64_t{1} << 30;

// Resets VmHWM to the current resident set.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

bool WritePackage(const QString& path) {
    heyu::UniqueFd fd(
        ::open(heyu::ToNativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        return false;
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::int64_t written = 0; written < kPackageSize;) {
        for (std::uint64_t& v : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            v = x;
        }
        const std::size_t bytes = block.size() * sizeof(std::uint64_t);
        if (!heyu::WriteAll(fd.get(), block.data(), bytes))
            return false;
        written += static_cast<std::int64_t>(bytes);
    }
    return true;
}

// md5sum of `path`: its digest text, and the wall time of the whole command.
QString Md5sum(const QString& path, double* seconds) {
    QProcess md5sum;
    const auto t0 = Clock::now();
    md5sum.start(QStringLiteral("md5sum"), {path});
    md5sum.waitForFinished(-1);
    if (seconds)
        *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (md5sum.exitStatus() != QProcess::NormalExit || md5sum.exitCode() != 0)
        return {};
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
}

// A loopback port that is bound but not listening: connects are refused at once.
int RefusedPort(heyu::UniqueFd& holder) {
    holder = heyu::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof self;
    if (!holder || ::bind(holder.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&self), &length) != 0)
        return 0;
    return ntohs(self.sin_port);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/heyu-bench-verify.XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString package = dir.filePath(QStringLiteral("heyusetup.exe"));
    if (!WritePackage(package)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(package));
        return 1;
    }
    heyu::UniqueFd refusedHolder;
    const int refused = RefusedPort(refusedHolder);
    if (refused == 0) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }
    heyu::ReportBase() =
        QStringLiteral("http://127.0.0.1:%1/webClient/client/onlineDownLoadAction.do?").arg(refused);
    heyu::SetExecutablePathForTesting(dir.filePath(QStringLiteral("setup.exe"))); // no oem.ini there

    // Untimed: the expected digest, and the file read once so both sides find it cached.
    const QString expected = Md5sum(package, nullptr);
    if (expected.size() != 32) {
        std::fprintf(stderr, "md5sum failed\n");
        return 1;
    }

    const long baselineKiB = heyu::bench::StatusKiB("VmRSS");
    long peakKiB = 0;
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        const auto runOurs = [&] {
            if (!ResetPeak()) {
                std::fprintf(stderr, "cannot reset the peak resident set (/proc/self/clear_refs)\n");
                std::exit(1);
            }
            const auto t0 = Clock::now();
            const bool ok = heyu::VerifyAndReport(package, expected);
            ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            peakKiB = std::max(peakKiB, heyu::bench::StatusKiB("VmHWM") - baselineKiB);
            if (!ok) {
                std::fprintf(stderr, "VerifyAndReport refused the package\n");
                std::exit(1);
            }
        };
        const auto runTheirs = [&] {
            double seconds = 0;
            if (Md5sum(package, &seconds) != expected) {
                std::fprintf(stderr, "md5sum disagrees\n");
                std::exit(1);
            }
            theirs.push_back(seconds);
        };
        // Alternate which goes first, so neither always runs second.
        if (r % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        std::printf("round %d: VerifyAndReport %.3f s (%.0f MiB/s), md5sum %.3f s (%.0f MiB/s)\n", r + 1,
                    ours.back(), 1024 / ours.back(), theirs.back(), 1024 / theirs.back());
    }
    const double a = heyu::bench::Median(ours);
    const double b = heyu::bench::Median(theirs);
    std::printf("median: VerifyAndReport %.3f s, md5sum %.3f s\n", a, b);
    std::printf("throughput vs md5sum: %.3f (target >= 0.95)\n", b / a);
    std::printf("peak resident memory above the baseline of %.1f MiB: %.1f MiB (target <= 32)\n",
                baselineKiB / 1024.0, peakKiB / 1024.0);
    std::printf("verify %.1f\n", peakKiB / 1024.0);
    return 0;
}
