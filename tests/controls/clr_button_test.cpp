// The image button on the screen: which frame of the strip each state draws, the state machine
// driven by real mouse events, the click notifications, the caption and what shows through.
#include "controls/clr_button.h"
#include "controls/skin_images.h"
#include "controls/skin_paint.h"
#include "controls_fixture.h"
#include "platform/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace heyu::test {
namespace {

const QColor kRed(220, 30, 30), kGreen(30, 200, 60), kBlue(40, 60, 230), kGrey(128, 128, 128);

class ButtonTest : public SkinFolderTest {
protected:
    void SetUp() override {
        SkinFolderTest::SetUp();
        m_stage = std::make_unique<Stage>(Qt::white);
        m_button = new ClrButton(m_stage.get());
        m_button->SetCtrlId(1006);
        m_button->setGeometry(40, 30, 97, 30);
    }
    void TearDown() override {
        m_stage.reset();
        SkinFolderTest::TearDown();
    }

    QString WriteStrip(const QImage& strip, const QString& name = QStringLiteral("strip.png")) {
        const QString path = Folder() + name;
        EXPECT_TRUE(SavePng(strip, path));
        return path;
    }

    // Points in the window's coordinates: the mouse events go to the window, as the window
    // system's do, and Qt delivers them to the button, holding the mouse for it during a press.
    QPoint Inside(int dx = 0) const { return m_button->geometry().center() + QPoint(dx, 0); }
    QPoint Outside() const { return QPoint(5, 5); }

    QWindow* Window() const { return m_stage->windowHandle(); }
    void MoveTo(QPoint at) { QTest::mouseMove(Window(), at); }
    void MoveOver(int dx = 0) { MoveTo(Inside(dx)); }
    void MoveAway() { MoveTo(Outside()); }
    void Press(QPoint at) { QTest::mousePress(Window(), Qt::LeftButton, {}, at); }
    void Release(QPoint at) { QTest::mouseRelease(Window(), Qt::LeftButton, {}, at); }

    std::unique_ptr<Stage> m_stage;
    ClrButton* m_button = nullptr;
};

// --- which part of the strip each state draws --------------------------------------------------

struct FrameCase {
    const char* name;
    int state;   // reached by real mouse events
    int sourceX; // left edge of the frame in the 388 x 30 strip
};

class ButtonFrameTest : public ButtonTest, public ::testing::WithParamInterface<FrameCase> {
protected:
    void Reach(int state) {
        if (state == ClrButton::Normal)
            MoveAway();
        if (state >= ClrButton::Hover)
            MoveOver();
        if (state == ClrButton::Pressed)
            Press(Inside());
    }
    void TearDown() override {
        if (GetParam().state == ClrButton::Pressed)
            Release(Inside());
        ButtonTest::TearDown();
    }
};

TEST_P(ButtonFrameTest, DrawsItsFrameOfTheStripAtNaturalSize) {
    const FrameCase& c = GetParam();
    const QImage strip = ColumnCodedStrip(388, 30);
    m_button->SetImage(WriteStrip(strip), 4);
    ASSERT_TRUE(m_stage->ShowAndWait());
    Reach(c.state);
    EXPECT_EQ(m_button->state(), c.state);
    // A 97 x 30 button shows the frame pixel for pixel: x from sourceX, width 97, all 30 rows.
    const QImage expected = strip.copy(c.sourceX, 0, 97, 30);
    EXPECT_TRUE(WaitForShown(m_button, [&](const QImage& shown) { return SameImage(shown, expected); }))
        << "first shown column starts with red " << qRed(Shown(m_button).pixel(0, 0));
}

TEST_P(ButtonFrameTest, StretchesItsFrameOverTheWholeButton) {
    const FrameCase& c = GetParam();
    // Solid frames: a frame stretched to any size stays its own colour up to every edge, without
    // a trace of its neighbours.
    const std::vector<QColor> colors{kRed, kGreen, kBlue, kRed};
    m_button->SetImage(WriteStrip(SolidFramesStrip(97, 30, colors)), 4);
    m_button->setGeometry(40, 30, 151, 47);
    ASSERT_TRUE(m_stage->ShowAndWait());
    Reach(c.state);
    const QColor want = colors[static_cast<std::size_t>(c.sourceX / 97)];
    EXPECT_TRUE(WaitForShown(m_button, [&](const QImage& shown) { return AllPixels(shown, want); }));
}

INSTANTIATE_TEST_SUITE_P(States, ButtonFrameTest,
                         ::testing::Values(FrameCase{"Normal", ClrButton::Normal, 0},
                                           FrameCase{"Hover", ClrButton::Hover, 97},
                                           FrameCase{"Pressed", ClrButton::Pressed, 194}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- hover and leave ----------------------------------------------------------------------------

TEST_F(ButtonTest, HoverRepaintsOnceOnEntryAndLeaveReturnsToNormal) {
    const QString strip = WriteStrip(SolidFramesStrip(97, 30, {kRed, kGreen, kBlue, kRed}));
    m_button->SetImage(strip, 4);
    ASSERT_TRUE(m_stage->ShowAndWait());
    MoveAway();
    MoveOver();
    ASSERT_TRUE(WaitForShown(m_button, [](const QImage& s) { return AllPixels(s, kGreen); }));

    // The picture is read at every paint: a new strip under the same name shows the next time the
    // button paints. Moves inside the button must not paint it again.
    const QColor kBlack(0, 0, 0), kMagenta(200, 0, 200), kCyan(0, 200, 200);
    WriteStrip(SolidFramesStrip(97, 30, {kBlack, kMagenta, kCyan, kBlack}));
    for (int dx : {-30, -10, 12, 40})
        MoveOver(dx);
    ASSERT_TRUE(m_stage->FlushPaints());
    EXPECT_TRUE(AllPixels(Shown(m_button), kGreen)) << "a move inside the button repainted it";
    EXPECT_EQ(m_button->state(), ClrButton::Hover);

    MoveAway();
    EXPECT_EQ(m_button->state(), ClrButton::Normal);
    EXPECT_TRUE(WaitForShown(m_button, [&](const QImage& s) { return AllPixels(s, kBlack); }));

    MoveOver();
    EXPECT_TRUE(WaitForShown(m_button, [&](const QImage& s) { return AllPixels(s, kMagenta); }));
}

// --- press and release --------------------------------------------------------------------------

struct ClickCase {
    const char* name;
    bool press;         // a left press over the button starts the case
    bool dragOff;       // the pointer leaves the button while the button is held
    bool releaseInside; // where the left button goes up
    bool posted;        // WM_CLRBUTTON_CLICKED reaches the parent
    bool clicked;       // the push button's own click
};

class ButtonClickTest : public ButtonTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClickTest, ReleaseEndsInHoverAndNotifiesTheParent) {
    const ClickCase& c = GetParam();
    m_button->SetImage(WriteStrip(SolidFramesStrip(97, 30, {kRed, kGreen, kBlue, kRed})), 4);
    ASSERT_TRUE(m_stage->ShowAndWait());
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);

    MoveOver();
    if (c.press) {
        Press(Inside());
        EXPECT_EQ(m_button->state(), ClrButton::Pressed);
        EXPECT_TRUE(WaitForShown(m_button, [](const QImage& s) { return AllPixels(s, kBlue); }));
    }
    if (c.dragOff) {
        MoveAway();
        EXPECT_EQ(m_button->state(), ClrButton::Normal) << "the pointer left during the press";
    }
    if (c.dragOff && c.releaseInside) {
        MoveOver(5);
        EXPECT_EQ(m_button->state(), ClrButton::Hover) << "back over the button, still held";
    }
    Release(c.releaseInside ? Inside(5) : Outside());
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(m_stage->FlushPaints());

    EXPECT_EQ(m_button->state(), ClrButton::Hover);
    EXPECT_TRUE(AllPixels(Shown(m_button), kGreen)) << "the hover frame shows after the release";
    using Messages = std::vector<std::pair<int, std::uintptr_t>>;
    const Messages expected = c.posted ? Messages{{WM_CLRBUTTON_CLICKED, 1006}} : Messages{};
    EXPECT_EQ(m_stage->messages, expected);
    EXPECT_EQ(!clicked.isEmpty(), c.clicked);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ButtonClickTest,
                         ::testing::Values(ClickCase{"ReleasedOver", true, false, true, true, true},
                                           ClickCase{"DraggedOffAndReleased", true, true, false, true, false},
                                           ClickCase{"DraggedOffAndBack", true, true, true, true, true},
                                           ClickCase{"ReleaseWithoutPress", false, false, true, false,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- focus ----------------------------------------------------------------------------------------

struct FocusCase {
    const char* name;
    bool tabStop;
    bool byKeyboard; // the focus moved by Tab, else by a click
    bool marked;
};

class ButtonFocusTest : public ButtonTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(ButtonFocusTest, FocusRectangleWithTabStopOnceTheKeyboardMovedTheFocus) {
    const FocusCase& c = GetParam();
    m_button->SetImage(WriteStrip(SolidFramesStrip(97, 30, {kRed, kGreen, kBlue, kRed})), 4);
    m_button->SetTabStop(c.tabStop);
    ASSERT_TRUE(m_stage->ShowAndWait());
    MoveOver();
    if (c.byKeyboard) {
        QTest::keyClick(Window(), Qt::Key_Tab);
    } else {
        Press(Inside());
        Release(Inside());
    }
    ASSERT_TRUE(m_stage->FlushPaints());
    EXPECT_EQ(m_button->hasFocus(), c.tabStop);
    // The rectangle runs 3 pixels inside the edges; the hover frame is plain green.
    const QImage shown = Shown(m_button);
    const QRect inset = m_button->rect().adjusted(3, 3, -3, -3);
    bool marked = false;
    for (int x = inset.left(); x <= inset.right(); ++x)
        marked |= (shown.pixel(x, inset.top()) & 0xFFFFFF) != (kGreen.rgb() & 0xFFFFFF);
    EXPECT_EQ(marked, c.marked);
}

INSTANTIATE_TEST_SUITE_P(Styles, ButtonFocusTest,
                         ::testing::Values(FocusCase{"NoTabStopClicked", false, false, false},
                                           FocusCase{"NoTabStopTab", false, true, false},
                                           FocusCase{"TabStopClicked", true, false, false},
                                           FocusCase{"TabStopTab", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- caption -------------------------------------------------------------------------------------

struct CaptionCase {
    const char* name;
    int align; // 0 left, 1 centre, 2 right
    QRgb color;
    QColor parent;    // the window under the button
    bool brokenImage; // a picture path that names no file
};

class ButtonCaptionTest : public ButtonTest, public ::testing::WithParamInterface<CaptionCase> {};

// Whether `image` holds ink of `caption` over `parent`: every pixel that is not the parent is the
// caption colour laid over the parent with some coverage (within rounding), and the strongest
// pixels cover at least half.
bool CaptionInk(const QImage& image, QColor parent, QColor caption) {
    const int p[3] = {parent.red(), parent.green(), parent.blue()};
    const int c[3] = {caption.red(), caption.green(), caption.blue()};
    int k = 0; // the channel where caption and parent differ most
    for (int i = 1; i < 3; ++i)
        if (std::abs(c[i] - p[i]) > std::abs(c[k] - p[k]))
            k = i;
    if (c[k] == p[k])
        return false;
    double strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            const int v[3] = {qRed(px), qGreen(px), qBlue(px)};
            const double t = double(v[k] - p[k]) / (c[k] - p[k]);
            for (int i = 0; i < 3; ++i)
                if (std::abs(v[i] - (p[i] + t * (c[i] - p[i]))) > 3)
                    return false;
            strongest = std::max(strongest, t);
        }
    return strongest >= 0.5;
}

TEST_P(ButtonCaptionTest, CaptionColourPlacementAndParentShowingThrough) {
    const CaptionCase& c = GetParam();
    Stage stage(c.parent);
    auto* button = new ClrButton(&stage);
    button->setGeometry(40, 30, 146, 26);
    button->SetCaption(QStringLiteral("立即安装"));
    button->SetTextColor(c.color);
    if (c.align != 1)
        button->SetTextAlign(c.align);
    if (c.brokenImage)
        button->SetImage(Folder() + QStringLiteral("no-such-picture.png"), 4);
    ASSERT_TRUE(stage.ShowAndWait());

    const QImage shown = Shown(button);
    const QRect ink = InkBox(shown, c.parent);
    ASSERT_FALSE(ink.isEmpty()) << "no caption drawn";
    // Everything around the caption is the parent, unchanged.
    QImage around = shown.copy();
    QPainter(&around).fillRect(ink, c.parent);
    EXPECT_TRUE(AllPixels(around, c.parent));

    // Every caption pixel is the caption colour over the parent.
    EXPECT_TRUE(CaptionInk(shown, c.parent, QColor(c.color)));

    const int w = button->width(), h = button->height();
    EXPECT_LE(std::abs(ink.center().y() - h / 2), 2) << "not centred vertically";
    switch (c.align) {
    case 0:
        EXPECT_LE(ink.left(), 2);
        break;
    case 1:
        EXPECT_LE(std::abs((ink.left() + ink.right() + 1) / 2 - w / 2), 2);
        break;
    case 2:
        EXPECT_GE(ink.right(), w - 3);
        break;
    }
    EXPECT_GT(ink.width(), 30) << "four CJK characters at 12 pixels";
}

TEST(CaptionBrushTest, TextColourAtAlpha254) {
    const struct {
        QRgb color;
        QColor brush;
    } table[] = {{qRgb(159, 239, 255), QColor(159, 239, 255, 254)},
                 {qRgb(24, 117, 173), QColor(24, 117, 173, 254)},
                 {qRgb(94, 94, 94), QColor(94, 94, 94, 254)},
                 {qRgb(255, 255, 255), QColor(255, 255, 255, 254)},
                 {qRgb(255, 0, 0), QColor(255, 0, 0, 254)}};
    for (const auto& row : table)
        EXPECT_EQ(CaptionColor(row.color), row.brush) << std::hex << row.color;
}

INSTANTIATE_TEST_SUITE_P(
    Captions, ButtonCaptionTest,
    ::testing::Values(CaptionCase{"LeftGreyOnWhite", 0, qRgb(94, 94, 94), Qt::white, false},
                      CaptionCase{"CentredBlueOnWhite", 1, qRgb(24, 117, 173), Qt::white, false},
                      CaptionCase{"RightRedOnWhite", 2, qRgb(255, 0, 0), Qt::white, false},
                      CaptionCase{"WhiteOnBlack", 1, qRgb(255, 255, 255), Qt::black, false},
                      CaptionCase{"MissingPictureLeavesCaption", 1, qRgb(255, 255, 255), kGrey, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, SettersRepaintAVisibleButton) {
    m_button->SetCaption(QStringLiteral("取消安装"));
    m_button->SetTextColor(qRgb(255, 0, 0));
    ASSERT_TRUE(m_stage->ShowAndWait());
    auto ink = [](QRgb color) {
        return [color](const QImage& s) { return CaptionInk(s, Qt::white, QColor(color)); };
    };
    ASSERT_TRUE(WaitForShown(m_button, ink(qRgb(255, 0, 0))));
    m_button->SetTextColor(qRgb(0, 0, 255));
    EXPECT_TRUE(WaitForShown(m_button, ink(qRgb(0, 0, 255))));
    const int before = InkBox(Shown(m_button), Qt::white).left();
    m_button->SetTextAlign(0);
    EXPECT_TRUE(
        WaitForShown(m_button, [&](const QImage& s) { return InkBox(s, Qt::white).left() < before; }));
    // Without a caption the parent's white shows through the whole button again.
    m_button->SetCaption(QString());
    EXPECT_TRUE(WaitForShown(m_button, [](const QImage& s) { return AllPixels(s, Qt::white); }));
}

// --- skin files shared between windows -----------------------------------------------------------

bool HeldOpen(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

TEST_F(ButtonTest, SkinFileRewrittenWhileAnotherButtonPaintsFromIt) {
    // The first window writes the picture and its button paints from it.
    const QString first = ExtractSkinImage(136, QStringLiteral("heyu_install.png"));
    m_button->SetImage(first, 4);
    ASSERT_TRUE(m_stage->ShowAndWait());
    QImage expected(97, 30, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter(&expected).drawImage(0, 0, QImage(QStringLiteral(":/skin/136.png")).copy(0, 0, 97, 30));
    ASSERT_TRUE(WaitForShown(m_button, [&](const QImage& s) { return SameImage(s, expected, 1); }));
    EXPECT_FALSE(HeldOpen(first)) << "the picture stays open after the paint";

    // A later window writes it again while that button still exists and paints from it.
    auto* second = new ClrButton(m_stage.get());
    second->setGeometry(200, 30, 97, 30);
    const QString again = ExtractSkinImage(136, QStringLiteral("heyu_install.png"));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(m_reports.empty()) << m_reports.front().toStdString();
    second->SetImage(again, 4);
    second->show();
    m_button->SetCaption(QString()); // a repaint of the first button from the rewritten file
    EXPECT_TRUE(WaitForShown(second, [&](const QImage& s) { return SameImage(s, expected, 1); }));
    ASSERT_TRUE(m_stage->FlushPaints());
    EXPECT_TRUE(SameImage(Shown(m_button), expected, 1));
}

} // namespace
} // namespace heyu::test
