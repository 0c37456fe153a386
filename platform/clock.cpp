/*
 * Folds seconds and nanoseconds into one count: 2 s and 5 ns give 2'000'000'005.
 */
#include "platform/clock.h"

#include <time.h>

namespace heyu {

std::int64_t MonotonicTicks() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace heyu
