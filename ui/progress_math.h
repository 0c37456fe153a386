// What the progress page shows for one download progress report.
#pragma once

#include <QtGlobal>

#include <optional>

namespace heyu {

struct ProgressView {
    int upper = 0;      // the bar's range is 0..upper
    int pos = 0;        // the bar's position, never beyond upper
    qint64 percent = 0; // received * 100 / total, rounded down, not capped at 100
};

// `total` and `received` are byte counts (negative ones count as 0). Nothing for a total of 0,
// which names no size to show a share of. Sizes beyond the bar's int range are scaled down
// together, so the bar keeps its proportion.
std::optional<ProgressView> ComputeProgress(qint64 total, qint64 received);

} // namespace heyu
