// Shared pieces of the skinned-control tests: a private skin folder with the error reporter
// replaced, a window to show controls on, and reading back what the screen shows.
#pragma once

#include "controls/skin_images.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace heyu::test {

// Points the temporary folder at a fresh folder of the test's own and records every skin-file
// error message instead of showing a box.
class SkinFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder, ending with '/'.
    QString Folder() const { return m_folder; }
    QString Root() const { return m_dir.path(); }

    std::vector<QString> m_reports;

private:
    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<ScopedEnv> m_tmpdir;
    SkinErrorReporter m_previous;
};

// A top-level window filled with one colour, the parent of the controls under test. A small
// marker in its corner tells when every pending repaint of the window has been carried out.
class Stage : public QWidget {
public:
    explicit Stage(const QColor& background, QSize size = QSize(460, 120));

    // The window messages posted to this window (message number, wParam), in order.
    std::vector<std::pair<int, std::uintptr_t>> messages;

    // Shows the window and waits until it is on the screen.
    bool ShowAndWait();

    // Carries out every repaint requested so far (and nothing else), so that what the screen
    // shows afterwards is what the controls asked for.
    bool FlushPaints();

protected:
    bool event(QEvent* event) override;

private:
    class Marker;
    Marker* m_marker;
};

// What the screen shows of `widget` now: its rectangle read back from the window's surface.
QImage Shown(const QWidget* widget);

// Waits until what the screen shows of `widget` satisfies `ok`.
bool WaitForShown(const QWidget* widget, const std::function<bool(const QImage&)>& ok, int timeoutMs = 5000);

// An opaque picture strip whose every pixel is distinct by column: red = x mod 256,
// green = 40 + 100 * (x / 256), blue = 7 * y. Frame i of a strip of n frames is thus recognisable
// column by column.
QImage ColumnCodedStrip(int width, int height);

// A strip of `colors.size()` frames of `frameWidth` x `height`, each frame one solid colour.
QImage SolidFramesStrip(int frameWidth, int height, const std::vector<QColor>& colors);

// Writes `image` as PNG to `path`; false on failure.
bool SavePng(const QImage& image, const QString& path);

// Whether every pixel of `image` has the colour `color` (alpha ignored).
bool AllPixels(const QImage& image, QColor color);

// Whether two pictures of one size differ by at most `tolerance` in every channel of every pixel.
bool SameImage(const QImage& a, const QImage& b, int tolerance = 0);

// The bounding box of the pixels of `image` that differ from `background`; empty when none does.
QRect InkBox(const QImage& image, QColor background);

} // namespace heyu::test
