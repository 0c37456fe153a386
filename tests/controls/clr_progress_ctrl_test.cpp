// The image progress bar by its pixels: the fill width for a range and a position, the track
// stretched under it, nothing for an invalid range, the frame of a bordered bar with the pictures
// inside it, and no repaint from SetRange alone.
#include "controls/clr_progress_ctrl.h"
#include "controls_fixture.h"

#include <QPainter>

namespace heyu::test {
namespace {

const QColor kTrack(223, 223, 223);
constexpr int kFillGreen = 200;
const QColor kSentinel(255, 0, 255);

// The fill picture: 473 x 23, every column its own colour (red = x mod 256, blue 90 + x / 256)
// with green 200, the same in every row.
QImage FillPicture() {
    QImage img(473, 23, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, kFillGreen, 90 + x / 256));
    return img;
}

class ProgressTest : public SkinFolderTest {
protected:
    void SetUp() override {
        SkinFolderTest::SetUp();
        QImage track(473, 23, QImage::Format_RGB32);
        track.fill(kTrack);
        ASSERT_TRUE(SavePng(track, Folder() + QStringLiteral("heyu_progress_bk.png")));
        ASSERT_TRUE(SavePng(FillPicture(), Folder() + QStringLiteral("heyu_progress_pro.png")));
        m_stage = std::make_unique<Stage>(Qt::white, QSize(460, 80));
        m_bar = new ClrProgressCtrl(m_stage.get());
        m_bar->setGeometry(12, 20, 436, 30);
        m_bar->SetImages(Folder() + QStringLiteral("heyu_progress_bk.png"),
                         Folder() + QStringLiteral("heyu_progress_pro.png"));
    }
    void TearDown() override {
        m_stage.reset();
        SkinFolderTest::TearDown();
    }

    // What one paint of the bar draws, over a picture that starts as the sentinel colour.
    QImage PaintOnce() const {
        QImage img(m_bar->size(), QImage::Format_RGB32);
        img.fill(kSentinel);
        m_bar->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        return img;
    }

    std::unique_ptr<Stage> m_stage;
    ClrProgressCtrl* m_bar = nullptr;
};

// The number of fill columns in a middle row; -1 when a column is neither fill nor track.
int FillColumns(const QImage& img) {
    const int y = img.height() / 2;
    int fill = 0;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        if (qGreen(p) == kFillGreen && x == fill && qRed(p) == x % 256)
            ++fill; // column x of the picture, 1:1
        else if ((p & 0xFFFFFF) != (kTrack.rgb() & 0xFFFFFF))
            return -1;
    }
    return fill;
}

struct BarCase {
    const char* name;
    int lower, upper, pos;
    int storedPos;
    int fill; // fill columns, or -1 when nothing at all is drawn
};

class ProgressBarTest : public ProgressTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBarTest, FillWidthFollowsTheShareOfTheRange) {
    const BarCase& c = GetParam();
    m_bar->SetRange(c.lower, c.upper);
    m_bar->SetPos(c.pos);
    EXPECT_EQ(m_bar->pos(), c.storedPos);
    const QImage painted = PaintOnce();
    if (c.fill < 0) {
        EXPECT_TRUE(AllPixels(painted, kSentinel)) << "something was drawn for an invalid range";
        return;
    }
    EXPECT_EQ(FillColumns(painted), c.fill);
    // Every row the same: the fill is stretched in height, the track both ways.
    for (int y = 0; y < painted.height(); ++y)
        EXPECT_EQ(painted.copy(0, y, painted.width(), 1), painted.copy(0, 0, painted.width(), 1))
            << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Ranges, ProgressBarTest,
                         ::testing::Values(BarCase{"Empty", 0, 100, 0, 0, 0},
                                           BarCase{"ThirtyThreeOf100", 0, 100, 33, 33, 143},
                                           BarCase{"Full", 0, 100, 100, 100, 436},
                                           BarCase{"AboveUpperIsFull", 0, 100, 150, 100, 436},
                                           BarCase{"DownloadBytes", 0, 1000000, 500000, 500000, 218},
                                           BarCase{"AsConstructed", 0, 0, 0, 0, -1},
                                           BarCase{"NegativeUpper", -10, -5, -7, -7, -1},
                                           BarCase{"UpperBelowLower", 50, 20, 10, 10, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bar as the progress page places it: a bordered 436 x 23 item whose client area is 434 x 21.
struct BorderedCase {
    const char* name;
    int upper, pos;
    int fill; // fill columns of the client area, or -1 when the client area is left undrawn
};

class BorderedBarTest : public ProgressTest, public ::testing::WithParamInterface<BorderedCase> {};

TEST_P(BorderedBarTest, FramesTheClientAreaAndDrawsTheImagesOnlyInside) {
    const BorderedCase& c = GetParam();
    m_bar->setGeometry(12, 20, 436, 23);
    m_bar->SetBorder(true);
    EXPECT_EQ(m_bar->clientRect(), QRect(1, 1, 434, 21));
    m_bar->SetRange(0, c.upper);
    m_bar->SetPos(c.pos);
    const QImage painted = PaintOnce();
    ASSERT_EQ(painted.size(), QSize(436, 23));

    const QColor frame = QColor::fromRgb(ClrProgressCtrl::kFrameColor);
    EXPECT_TRUE(AllPixels(painted.copy(0, 0, 436, 1), frame)) << "top";
    EXPECT_TRUE(AllPixels(painted.copy(0, 22, 436, 1), frame)) << "bottom";
    EXPECT_TRUE(AllPixels(painted.copy(0, 0, 1, 23), frame)) << "left";
    EXPECT_TRUE(AllPixels(painted.copy(435, 0, 1, 23), frame)) << "right";

    const QImage client = painted.copy(1, 1, 434, 21);
    if (c.fill < 0) {
        EXPECT_TRUE(AllPixels(client, kSentinel)) << "the client area was drawn for an invalid range";
        return;
    }
    // The pictures start at the client area's corner: fill column 0 is picture column 0.
    EXPECT_EQ(FillColumns(client), c.fill);
    for (int y = 0; y < client.height(); ++y)
        EXPECT_EQ(client.copy(0, y, 434, 1), client.copy(0, 0, 434, 1)) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Ranges, BorderedBarTest,
                         ::testing::Values(BorderedCase{"Empty", 100, 0, 0},
                                           BorderedCase{"ThirtyThreeOf100", 100, 33, 143},
                                           BorderedCase{"Half", 1000000, 500000, 217},
                                           BorderedCase{"Full", 100, 100, 434},
                                           BorderedCase{"AboveUpperIsFull", 100, 150, 434},
                                           BorderedCase{"AsConstructed", 0, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressTest, ShownBarFollowsSetPosButNotSetRangeAlone) {
    m_bar->SetRange(0, 100);
    m_bar->SetPos(50);
    ASSERT_TRUE(m_stage->ShowAndWait());
    ASSERT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return FillColumns(s) == 218; }));

    m_bar->SetRange(0, 200); // a repaint now would show a quarter
    ASSERT_TRUE(m_stage->FlushPaints());
    EXPECT_EQ(FillColumns(Shown(m_bar)), 218);

    m_bar->SetPos(50);
    EXPECT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return FillColumns(s) == 109; }));
}

TEST_F(ProgressTest, InvalidRangeKeepsTheLastPictureOnTheScreen) {
    m_bar->SetRange(0, 100);
    m_bar->SetPos(40);
    ASSERT_TRUE(m_stage->ShowAndWait());
    ASSERT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return FillColumns(s) == 174; }));
    // A progress message whose total is 0.
    m_bar->SetRange(0, 0);
    m_bar->SetPos(0);
    ASSERT_TRUE(m_stage->FlushPaints());
    EXPECT_EQ(FillColumns(Shown(m_bar)), 174);
}

// A bar that appears where another page was (the progress page after the location page) starts
// from its page's background: nothing of the other page stays under it, even where the bar itself
// draws nothing (here an invalid range, at a fractional ratio the device pixels at its edges).
TEST_F(ProgressTest, AppearingWhereAnotherPageWasLeavesNothingOfIt) {
    auto* other = new QWidget(m_stage.get());
    other->setGeometry(m_bar->geometry());
    QPalette red = other->palette();
    red.setColor(QPalette::Window, Qt::red);
    other->setPalette(red);
    other->setAutoFillBackground(true);
    m_bar->hide();
    ASSERT_TRUE(m_stage->ShowAndWait());
    ASSERT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return AllPixels(s, Qt::red); }));

    m_bar->SetRange(0, 0);
    other->hide();
    m_bar->show();
    ASSERT_TRUE(m_stage->FlushPaints());
    EXPECT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return AllPixels(s, Qt::white); }));
}

TEST_F(ProgressTest, PicturesAreReadAtEveryPaint) {
    m_bar->SetRange(0, 100);
    m_bar->SetPos(100);
    ASSERT_TRUE(m_stage->ShowAndWait());
    ASSERT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return FillColumns(s) == 436; }));
    QImage green(473, 23, QImage::Format_RGB32);
    green.fill(QColor(111, 184, 31));
    ASSERT_TRUE(SavePng(green, Folder() + QStringLiteral("heyu_progress_pro.png")));
    m_bar->SetPos(100);
    EXPECT_TRUE(WaitForShown(m_bar, [](const QImage& s) { return AllPixels(s, QColor(111, 184, 31)); }));
}

} // namespace
} // namespace heyu::test
