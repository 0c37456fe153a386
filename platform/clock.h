// The high-resolution tick: CLOCK_MONOTONIC in nanoseconds. Ticks are only compared with ticks.
#pragma once

#include <cstdint>

namespace heyu {

std::int64_t MonotonicTicks();

} // namespace heyu
