// The main window on a screen of device pixel ratio 2: the title strip and the close and hide
// glyphs show the pictures with twice the pixels one to one, not the 1x pictures enlarged.
// The ratio comes from QT_SCALE_FACTOR, which must be set before the application object exists,
// so this is a test program of its own; with HEYU_SCREEN_SCALE_2 set it comes from the screen
// instead (a Wayland compositor whose output has scale 2).
#include "compositor.h"
#include "window_fixture.h"

#include "res/resources.h"

#include <QPainter>

#include <QTest>

#include <cstdlib>

namespace heyu::test {
namespace {

const bool kScaled =
    qEnvironmentVariableIsSet("HEYU_SCREEN_SCALE_2") || ::setenv("QT_SCALE_FACTOR", "2", 1) == 0;

QImage Resource(int id, int scale) {
    QImage image(SkinResourcePath(id, scale));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The 1x picture enlarged to twice its size as a smooth scaling does it: what the window showed
// when it had only the 1x pictures.
QImage Enlarged(int id) {
    const QImage normal = Resource(id, 1);
    return normal.scaled(normal.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int LargestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 256;
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

struct Part {
    const char* name;
    QRect area;  // in the window's layout pixels
    int glyphId; // the button strip over the title strip there, or 0
};

// What the window should show of `area` (device pixels of ratio 2) given the title picture and the
// button strip at that ratio: the strip's Normal frame over the title.
QImage Expected(const QImage& title, const QImage& glyphs, const QRect& area) {
    const QRect device(area.topLeft() * 2, area.size() * 2);
    QImage out = title.copy(device);
    if (!glyphs.isNull()) {
        QPainter p(&out);
        p.drawImage(QPoint(0, 0), glyphs.copy(0, 0, device.width(), device.height()));
    }
    return out;
}

class SharpWindow : public WindowFixture, public ::testing::WithParamInterface<Part> {};

TEST_P(SharpWindow, ShowsThePictureWithTwiceThePixelsOneToOne) {
    const Part& part = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_EQ(m_dlg->devicePixelRatioF(), 2.0);
    EXPECT_EQ(m_dlg->size(), QSize(460, 302)); // the layout stays in its own pixels

    const QImage shown = m_dlg->grab(part.area).toImage();
    ASSERT_EQ(shown.size(), part.area.size() * 2);

    const QImage sharp =
        Expected(Resource(132, 2), part.glyphId ? Resource(part.glyphId, 2) : QImage(), part.area);
    const QImage soft = Expected(Enlarged(132), part.glyphId ? Enlarged(part.glyphId) : QImage(), part.area);
    // Up to the rounding of translucent pixels, every pixel is the sharp picture's ...
    EXPECT_LE(LargestDifference(shown, sharp), 2);
    // ... and the enlarged 1x picture would show the glyph's and the emblem's edges as greys
    // between white and blue.
    EXPECT_GT(LargestDifference(shown, soft), 48);

    if (!OnSway())
        return;
    // On a Wayland output of scale 2 the compositor shows the window's buffer as it is.
    const auto placed = PlacedByCompositor(m_dlg->windowTitle());
    ASSERT_TRUE(placed.has_value());
    const QRect onScreen = part.area.translated(placed->content.topLeft());
    QImage shot;
    WaitFor(
        [&] {
            shot = CompositorShot(onScreen);
            return !shot.isNull() && LargestDifference(shot, sharp) <= 2;
        },
        5000);
    ASSERT_EQ(shot.size(), part.area.size() * 2);
    EXPECT_LE(LargestDifference(shot, sharp), 2);
}

INSTANTIATE_TEST_SUITE_P(Parts, SharpWindow,
                         // Inside the one-pixel frame, and the strip left of the buttons.
                         ::testing::Values(Part{"TitleStrip", QRect(1, 1, 396, 41), 0},
                                           Part{"CloseGlyph", QRect(428, 1, 31, 24), 133},
                                           Part{"HideGlyph", QRect(397, 1, 31, 24), 134}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu::test
