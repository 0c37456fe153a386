#include "ui/progress_math.h"

#include <algorithm>
#include <climits>

namespace heyu {

std::optional<ProgressView> ComputeProgress(qint64 total, qint64 received) {
    if (total <= 0)
        return std::nullopt;
    const qint64 t = total;
    const qint64 r = std::max<qint64>(received, 0);

    ProgressView view;
    // The product stays in range for any count below 2^56 bytes; larger counts are no download.
    constexpr qint64 kMaxReceived = INT64_MAX / 100;
    view.percent = std::min(r, kMaxReceived) * 100 / t;

    qint64 shownTotal = t, shownReceived = std::min(r, t);
    while (shownTotal > INT_MAX) {
        shownTotal >>= 1;
        shownReceived >>= 1;
    }
    view.upper = static_cast<int>(shownTotal);
    view.pos = static_cast<int>(shownReceived);
    return view;
}

} // namespace heyu
