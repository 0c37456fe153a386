#include "install/page/progress_math.h"

#include <algorithm>
#include <climits>

namespace heyu {

std::optional<ProgressView> ComputeProgress(WPARAM total, LPARAM received) {
    std::int64_t t = static_cast<std::int64_t>(total);
    std::int64_t r = static_cast<std::int64_t>(received);
    if (t <= 0)
        return std::nullopt;
    r = std::max<std::int64_t>(r, 0);

    ProgressView view;
    // The product stays in range for any count below 2^56 bytes; larger counts are no download.
    constexpr std::int64_t kMaxReceived = INT64_MAX / 100;
    view.percent = std::min(r, kMaxReceived) * 100 / t;

    std::int64_t shownTotal = t, shownReceived = std::min(r, t);
    while (shownTotal > INT_MAX) {
        shownTotal >>= 1;
        shownReceived >>= 1;
    }
    view.upper = static_cast<int>(shownTotal);
    view.pos = static_cast<int>(shownReceived);
    return view;
}

} // namespace heyu
