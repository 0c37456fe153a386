// MD5Hex over 1 GiB in memory against OpenSSL's MD5 on the same bytes, rounds interleaved.
// Last line: "md5 <our throughput / OpenSSL's>" from the median times.
#include "bench/lib/bench_stats.h"
#include "engine/md5.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string OpensslMd5Hex(const unsigned char* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        return {};
    return heyu::ToHex(digest);
}

template <typename F> double Seconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // MD5Hex takes a signed 32-bit length: 1 GiB - 1 byte is the largest whole-GiB-ish block.
    const std::size_t size = (std::size_t{1} << 30) - 1;
    std::vector<unsigned char> data(size);
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        data[i] = static_cast<unsigned char>(x);
    }

    std::vector<double> ours, reference;
    for (int r = 0; r < rounds; ++r) {
        std::string a, b;
        // Alternate which goes first, so neither always runs on a warmer machine.
        auto runOurs = [&] {
            ours.push_back(Seconds([&] { a = heyu::MD5Hex(data.data(), static_cast<std::int32_t>(size)); }));
        };
        auto runReference = [&] {
            reference.push_back(Seconds([&] { b = OpensslMd5Hex(data.data(), size); }));
        };
        if (r % 2) {
            runReference();
            runOurs();
        } else {
            runOurs();
            runReference();
        }
        if (a != b) {
            std::fprintf(stderr, "digests differ: %s vs %s\n", a.c_str(), b.c_str());
            return 1;
        }
        const double gib = static_cast<double>(size) / (1 << 30);
        std::printf("round %d: MD5Hex %.3f s (%.0f MiB/s), OpenSSL %.3f s (%.0f MiB/s)\n", r + 1, ours.back(),
                    1024 * gib / ours.back(), reference.back(), 1024 * gib / reference.back());
    }
    const double ourMedian = heyu::bench::Median(ours), referenceMedian = heyu::bench::Median(reference);
    std::printf("median: MD5Hex %.3f s, OpenSSL %.3f s\n", ourMedian, referenceMedian);
    std::printf("md5 %.3f\n", referenceMedian / ourMedian);
    return 0;
}
