/*
 * Reads the clock ten thousand times to see that it never steps back, then across a 20 ms sleep to
 * pin its unit: at least 20'000'000 ticks.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace heyu {
namespace {

TEST(Clock, IsMonotonicInNanoseconds) {
    const std::int64_t t0 = MonotonicTicks();
    std::int64_t prev = t0;
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t t = MonotonicTicks();
        ASSERT_GE(t, prev);
        prev = t;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t elapsed = MonotonicTicks() - t0;
    EXPECT_GE(elapsed, 20'000'000);
    EXPECT_LT(elapsed, 10'000'000'000);
}

} // namespace
} // namespace heyu
