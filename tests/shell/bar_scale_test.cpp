// The progress bar at device pixel ratios 1.5 and 2 (QT_SCALE_FACTOR, set per run by CTest before
// the application object exists), pixel by pixel. The progress page comes in place of the location
// page, as after 立即安装, without a worker.
#include "window_fixture.h"

#include "controls/clr_progress_ctrl.h"

#include <cmath>

namespace heyu::test {
namespace {

class BarAtScale : public WindowFixture {};

// The frame's bottom edge: every column inside the corners has a frame-coloured pixel in the rows
// of the bar's last layout row, at every position of the bar.
TEST_F(BarAtScale, TheBarHasItsWholeFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const qreal ratio = m_dlg->devicePixelRatioF();
    ASSERT_TRUE(ratio == 1.5 || ratio == 2.0) << ratio;
    page1()->ShowPage(ShowCommand::Hide);
    page2()->ShowPage(ShowCommand::Show);
    PumpEvents(100);

    const ClrProgressCtrl& bar = page2()->progressBar();
    const QRect onWindow(bar.mapTo(m_dlg.get(), QPoint(0, 0)), bar.size());
    for (const int percent : {0, 40, 100}) {
        PostProgress(100, percent);
        const QImage shown = m_dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), (QSizeF(m_dlg->size()) * ratio).toSize());
        const int firstRow = int(std::floor(onWindow.bottom() * ratio));
        const int lastRow = int(std::ceil((onWindow.bottom() + 1) * ratio)) - 1;
        int missing = 0;
        for (int x = int(std::ceil((onWindow.left() + 1) * ratio));
             x < int(std::floor(onWindow.right() * ratio)); ++x) {
            bool found = false;
            for (int y = firstRow; y <= lastRow; ++y)
                found = found || shown.pixel(x, y) == ClrProgressCtrl::kFrameColor;
            if (!found)
                ++missing;
        }
        EXPECT_EQ(missing, 0) << "columns without the frame's bottom edge at " << percent << "%";
    }
}

} // namespace
} // namespace heyu::test
