// The demo site's sample banner, fetched from nginx and drawn by the banner view, against its
// reference picture: banner_1x.png at device pixel ratio 1, banner_2x.png at 2 (QT_SCALE_FACTOR,
// one run each). With HEYU_WRITE_BANNER_REFERENCE set the drawing is written as the reference
// instead (after a deliberate change of the page or of the view).
#include "controls/html_view_ex.h"
#include "controls_fixture.h"
#include "nginx_server.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace heyu::test {
namespace {

TEST(BannerPixels, TheSampleBannerIsDrawnAsItsReference) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const char* name : {"flash.html", "scene.png", "scene@2x.png"}) {
        QFile source(QStringLiteral(HEYU_DEMO_SITE "/") + QLatin1String(name));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
        const QString target = QLatin1String(name) == QLatin1String("flash.html")
                                   ? QStringLiteral("flash.jsp")
                                   : QLatin1String(name);
        ASSERT_TRUE(
            WriteFile(work.filePath(QStringLiteral("www/webClient/jsp/") + target), source.readAll()));
    }
    NginxServer nginx(work.path());
    ASSERT_TRUE(nginx.ok());

    Stage window(QColor(0x12, 0x34, 0x56), QSize(460, 302));
    auto* view = new CHtmlViewEx(&window);
    view->setGeometry(1, 42, 458, 179);
    ASSERT_TRUE(window.ShowAndWait());
    const int ratio = int(std::lround(view->devicePixelRatioF()));
    ASSERT_TRUE(ratio == 1 || ratio == 2) << view->devicePixelRatioF();

    QSignalSpy finished(view, &CHtmlViewEx::pageFinished);
    view->Navigate(nginx.base() + QStringLiteral("/webClient/jsp/flash.jsp"));
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_TRUE(finished.first().first().toBool());
    ASSERT_TRUE(window.FlushPaints());
    // Drawn by the window as it paints itself, in device pixels.
    const QImage drawn = window.grab(view->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), QSize(458, 179) * ratio);

    // The picture fetched is the one for this screen.
    const QByteArray log = [&] {
        QByteArray text;
        WaitFor([&] {
            return (text = ReadFile(work.filePath(QStringLiteral("logs/access.log")))).count('\n') >= 2;
        });
        return text;
    }();
    EXPECT_EQ(log.contains("/scene@2x.png"), ratio == 2) << log.toStdString();
    EXPECT_EQ(log.contains("/scene.png"), ratio == 1) << log.toStdString();

    const QString reference = QStringLiteral(HEYU_BANNER_REFERENCE "/banner_%1x.png").arg(ratio);
    if (qEnvironmentVariableIsSet("HEYU_WRITE_BANNER_REFERENCE")) {
        ASSERT_TRUE(SavePng(drawn, reference));
        GTEST_SKIP() << "reference written: " << reference.toStdString();
    }
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), drawn.size()) << reference.toStdString();
    // Text is drawn by the system's font rasteriser: a few pixels along the glyphs' edges may
    // differ by a little between its versions; the picture, the colours and the layout may not.
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))}) > 48)
                ++differing;
        }
    EXPECT_LE(differing, drawn.width() * drawn.height() / 200)
        << differing << " pixels differ from " << reference.toStdString();
}

} // namespace
} // namespace heyu::test
