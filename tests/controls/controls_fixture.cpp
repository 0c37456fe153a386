/*
 * Gives control tests a private skin folder, a window to host controls, and picture helpers that
 * compare what was painted. The fixture redirects the temporary folder and the skin error reporter
 * for one test, then puts both back. Stage gathers window messages and flushes repaints through a
 * marker child, after which Shown reads pixels from the screen. The strip builders make inputs
 * whose columns or frames can be told apart in those pixels.
 */
#include "controls_fixture.h"

#include "platform/messages.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>

namespace heyu::test {

void SkinFolderTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // The trailing slash matters: tests append bare file names to this path.
    m_folder = m_dir.path() + QStringLiteral("/tmp/");
    ASSERT_TRUE(MakePrivateFolder(m_folder));
    m_tmpdir = std::make_unique<ScopedEnv>("TMPDIR", m_folder);
    m_previous = SetSkinErrorReporter([this](const QString& message) { m_reports.push_back(message); });
}

void SkinFolderTest::TearDown() {
    // The installed reporter captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    SetSkinErrorReporter(m_previous);
    m_tmpdir.reset();
}

class Stage::Marker : public QWidget {
public:
    using QWidget::QWidget;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
        painted = true;
    }
};

Stage::Stage(const QColor& background, QSize size) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(size);
    m_marker = new Marker(this);
    // The marker covers the bottom right 2 x 2 pixels, at (458, 118) in a 460 x 120 window; a
    // control placed there would overlap it.
    m_marker->setGeometry(size.width() - 2, size.height() - 2, 2, 2);
}

bool Stage::ShowAndWait() {
    show();
    activateWindow();
    return QTest::qWaitForWindowExposed(this) && QTest::qWaitForWindowActive(this) && FlushPaints();
}

bool Stage::event(QEvent* event) {
    if (auto* msg = dynamic_cast<WindowMessageEvent*>(event)) {
        // Returning true ends handling here, so recorded messages never reach QWidget.
        messages.emplace_back(msg->message(), msg->wParam());
        return true;
    }
    return QWidget::event(event);
}

bool Stage::FlushPaints() {
    // Repaints are carried out together for the whole window: once the marker's requested repaint
    // has happened, so has every one requested before it.
    m_marker->painted = false;
    // A hidden widget ignores update(), so the window must be shown first or this wait cannot
    // succeed.
    m_marker->update();
    return WaitFor([this] { return m_marker->painted; });
}

QImage Shown(const QWidget* widget) {
    const QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool WaitForShown(const QWidget* widget, const std::function<bool(const QImage&)>& ok, int timeoutMs) {
    // Each check grabs the screen afresh, so a late repaint is still noticed.
    return WaitFor([&] { return ok(Shown(widget)); }, timeoutMs);
}

QImage ColumnCodedStrip(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    // Column 300 gets red 44 and green 140, which tells it from column 44 with green 40.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(x % 256, 40 + 100 * (x / 256), (7 * y) % 256));
    return img;
}

QImage SolidFramesStrip(int frameWidth, int height, const std::vector<QColor>& colors) {
    QImage img(frameWidth * static_cast<int>(colors.size()), height, QImage::Format_RGB32);
    QPainter p(&img);
    for (std::size_t i = 0; i < colors.size(); ++i)
        p.fillRect(static_cast<int>(i) * frameWidth, 0, frameWidth, height, colors[i]);
    return img;
}

bool SavePng(const QImage& image, const QString& path) {
    return image.save(path, "PNG");
}

bool AllPixels(const QImage& image, QColor color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (color.rgb() & 0xFFFFFF))
                return false;
    // A null image has no pixels to fail the loop, so it is rejected here.
    return !image.isNull();
}

} // namespace heyu::test

namespace heyu::test {

bool SameImage(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size() || a.isNull())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The tolerance is inclusive: a difference of 3 passes at tolerance 3.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                return false;
        }
    return true;
}

QRect InkBox(const QImage& image, QColor background) {
    // Starts empty and grows by union: ink at (2, 3) and (5, 4) gives a 4 x 2 box at (2, 3).
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background.rgb() & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace heyu::test
