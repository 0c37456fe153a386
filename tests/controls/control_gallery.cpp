// Draws every skinned control in each of its states and saves the pictures:
//   heyu_control_gallery <output folder>
// Each picture is read back from the window surface after real mouse events put the control into
// its state, so it shows what a user sees. An overview sheet puts them all side by side, enlarged.
#include "controls/clr_button.h"
#include "controls/clr_progress_ctrl.h"
#include "controls/html_view_ex.h"
#include "controls/skin_images.h"
#include "controls/skin_paint.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

using heyu::ClrButton;
using heyu::ClrProgressCtrl;

struct Shot {
    QString name;  // file name without extension
    QString label; // caption on the overview sheet
    QImage image;
};

// A window standing in for the control's parent: white like the pages, or the title strip.
class Scene : public QWidget {
public:
    Scene(QSize size, const QString& backgroundPicture = QString()) : m_picture(backgroundPicture) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!m_picture.isEmpty())
            p.drawImage(QRect(0, 0, width(), 42), heyu::LoadSkinPicture(m_picture, devicePixelRatioF()));
    }

private:
    QString m_picture;
};

bool Show(QWidget* w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowExposed(w);
}

// The window surface under `area` (window coordinates) once every requested repaint is done. The
// offscreen screen hands back no more than the window's size in device pixels, so at a device
// pixel ratio above 1 the window paints itself into a picture of that ratio instead: the same
// paint, read from a fresh canvas rather than the surface.
QImage Capture(QWidget* window, const QRect& area) {
    window->repaint();
    QCoreApplication::processEvents();
    if (window->devicePixelRatioF() > 1)
        return window->grab(area).toImage();
    return window->screen()
        ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
}

class Gallery {
public:
    explicit Gallery(QString folder) : m_folder(std::move(folder)) {}

    // The three states of one button, reached by moving, pressing and releasing the mouse.
    void Button(const QString& name, const QString& label, Scene& scene, ClrButton& button,
                const QRect& area) {
        QWindow* window = scene.windowHandle();
        const QPoint centre = button.geometry().center();
        QTest::mouseMove(window, QPoint(1, scene.height() - 2));
        Add(name + QStringLiteral("_normal"), label + QStringLiteral(" · Normal"), Capture(&scene, area));
        QTest::mouseMove(window, centre);
        Add(name + QStringLiteral("_hover"), label + QStringLiteral(" · Hover"), Capture(&scene, area));
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        Add(name + QStringLiteral("_pressed"), label + QStringLiteral(" · Pressed"), Capture(&scene, area));
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
        QTest::mouseMove(window, QPoint(1, scene.height() - 2));
    }

    void Add(const QString& name, const QString& label, const QImage& image) {
        m_shots.push_back({name, label, image});
        if (!image.save(QDir(m_folder).filePath(name + QStringLiteral(".png")))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            m_ok = false;
        }
    }

    // All pictures enlarged three times, one under the other with their labels.
    bool Overview() {
        constexpr int kZoom = 3, kMargin = 10, kLabel = 22;
        int width = 0, height = kMargin;
        for (const Shot& s : m_shots) {
            width = std::max(width, s.image.width() * kZoom);
            height += kLabel + s.image.height() * kZoom + kMargin;
        }
        QImage sheet(width + 2 * kMargin, height, QImage::Format_RGB32);
        sheet.fill(QColor(236, 238, 241));
        QPainter p(&sheet);
        QFont font = heyu::CaptionFont(11, 0);
        p.setFont(font);
        int y = kMargin;
        for (const Shot& s : m_shots) {
            p.setPen(QColor(40, 40, 40));
            p.drawText(QRect(kMargin, y, width, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                       s.label + QStringLiteral("  (") + s.name + QStringLiteral(".png)"));
            y += kLabel;
            const QImage big =
                s.image.scaled(s.image.size() * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            p.drawImage(kMargin, y, big);
            p.setPen(QColor(200, 60, 60));
            p.drawRect(QRect(kMargin - 1, y - 1, big.width() + 1, big.height() + 1));
            y += big.height() + kMargin;
        }
        p.end();
        return sheet.save(QDir(m_folder).filePath(QStringLiteral("overview.png"))) && m_ok;
    }

    bool ok() const { return m_ok; }

private:
    QString m_folder;
    std::vector<Shot> m_shots;
    bool m_ok = true;
};

// One page button of the installer: caption, colour, alignment and picture as the pages set them.
struct PageButton {
    const char* name;
    const char16_t* label;
    const char16_t* caption;
    QRgb color;
    int align;
    QString picture;
    QRect rect; // in pixels, on a white page
    bool tabStop;
};

// The sample banner of the demo site (scripts/demo.d), its pictures read from there.
std::optional<heyu::BannerResource> SampleSiteFile(const QString& url) {
    const QString name = QUrl(url).fileName();
    QFile file(QStringLiteral(HEYU_DEMO_SITE "/") +
               (name == QLatin1String("flash.jsp") ? QStringLiteral("flash.html") : name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return heyu::BannerResource{url, file.readAll()};
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QTemporaryDir temp;
    ::setenv("TMPDIR", qPrintable(temp.path() + QStringLiteral("/")), 1);
    bool skinOk = true;
    heyu::SetSkinErrorReporter([&](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        skinOk = false;
    });

    const QString title = heyu::ExtractSkinImage(132, QStringLiteral("heyu_title.png"));
    const QString close = heyu::ExtractSkinImage(133, QStringLiteral("heyu_close.png"));
    const QString hide = heyu::ExtractSkinImage(134, QStringLiteral("heyu_hide.png"));
    const QString browse = heyu::ExtractSkinImage(135, QStringLiteral("heyu_browser.png"));
    const QString install = heyu::ExtractSkinImage(136, QStringLiteral("heyu_install.png"));
    const QString complete = heyu::ExtractSkinImage(136, QStringLiteral("heyu_complete.png"));
    const QString back = heyu::ExtractSkinImage(139, QStringLiteral("heyu_progress_bk.png"));
    const QString fore = heyu::ExtractSkinImage(140, QStringLiteral("heyu_progress_pro.png"));

    Gallery gallery(out);

    // The title strip's buttons, over the strip itself.
    {
        Scene strip(QSize(460, 42), title);
        ClrButton closeButton(&strip), hideButton(&strip);
        closeButton.SetImage(close, 4);
        closeButton.setGeometry(428, 1, 31, 24);
        hideButton.SetImage(hide, 4);
        hideButton.setGeometry(397, 1, 31, 24);
        if (!Show(&strip))
            return 1;
        gallery.Add(QStringLiteral("title_strip"), QStringLiteral("标题栏 title strip (132)"),
                    Capture(&strip, strip.rect()));
        const QRect area(380, 0, 80, 30);
        gallery.Button(QStringLiteral("close"), QStringLiteral("关闭 close (133)"), strip, closeButton, area);
        gallery.Button(QStringLiteral("hide"), QStringLiteral("隐藏 hide (134)"), strip, hideButton, area);
    }

    // The pages' buttons and text labels, each on a white page at its size on the page.
    const PageButton buttons[] = {
        {"browse", u"浏览 browse (135)", u"浏览", qRgb(106, 106, 106), 1, browse, QRect(8, 8, 62, 24), false},
        {"install", u"立即安装 install (136)", u"立即安装", qRgb(255, 255, 255), 1, install,
         QRect(8, 8, 96, 29), false},
        {"complete", u"完成 finish (136)", u"完成", qRgb(255, 255, 255), 1, complete, QRect(8, 8, 96, 29),
         false},
        {"install_tabstop", u"立即安装 with a tab stop, focused", u"立即安装", qRgb(255, 255, 255), 1,
         install, QRect(8, 8, 96, 29), true},
        {"label", u"安装位置 label", u"安装位置", qRgb(141, 141, 141), 1, QString(), QRect(8, 8, 60, 22),
         false},
        {"cancel", u"取消安装 cancel text", u"取消安装", qRgb(24, 117, 173), 1, QString(),
         QRect(8, 8, 60, 22), false},
        {"status", u"status line, left", u"正在下载\"禾屿\"聊天室...", qRgb(94, 94, 94), 0, QString(),
         QRect(8, 8, 324, 20), false},
    };
    for (const PageButton& b : buttons) {
        Scene page(QSize(b.rect.right() + 9, b.rect.bottom() + 9));
        ClrButton button(&page);
        button.setGeometry(b.rect);
        button.SetCaption(QString::fromUtf16(b.caption));
        button.SetTextColor(b.color);
        if (b.align != 1)
            button.SetTextAlign(b.align);
        if (!b.picture.isEmpty())
            button.SetImage(b.picture, 4);
        button.SetTabStop(b.tabStop);
        if (!Show(&page))
            return 1;
        gallery.Button(QString::fromLatin1(b.name), QString::fromUtf16(b.label), page, button, page.rect());
    }

    // The progress bar at its size on the progress page, at several positions.
    {
        Scene page(QSize(436 + 16, 23 + 16));
        ClrProgressCtrl bar(&page);
        bar.setGeometry(8, 8, 436, 23);
        bar.SetImages(back, fore);
        bar.SetRange(0, 100);
        bar.SetPos(0);
        if (!Show(&page))
            return 1;
        const struct {
            const char* name;
            const char16_t* label;
            int upper, pos;
        } steps[] = {
            {"progress_0", u"进度 progress 0 of 100", 100, 0},
            {"progress_33", u"进度 progress 33 of 100: 143 columns", 100, 33},
            {"progress_100", u"进度 progress 100 of 100", 100, 100},
            {"progress_40_then_total_0", u"进度 40 of 100, then a total of 0: keeps its picture", 100, 40},
            {"progress_above_upper", u"进度 progress 150 of 100: full", 100, 150}};
        for (const auto& s : steps) {
            bar.SetRange(0, s.upper);
            bar.SetPos(s.pos);
            if (QLatin1String(s.name) == QLatin1String("progress_40_then_total_0")) {
                // What the bar keeps is what its last paint left on the surface: a fresh canvas
                // cannot show it.
                if (page.devicePixelRatioF() > 1)
                    continue;
                Capture(&page, page.rect());
                bar.SetRange(0, 0);
                bar.SetPos(0);
                QCoreApplication::processEvents();
                gallery.Add(QString::fromLatin1(s.name), QString::fromUtf16(s.label),
                            page.screen()->grabWindow(page.winId()).toImage());
                continue;
            }
            gallery.Add(QString::fromLatin1(s.name), QString::fromUtf16(s.label),
                        Capture(&page, page.rect()));
        }
    }

    // The banner with the demo site's sample page.
    {
        Scene window(QSize(460, 222), title);
        auto* view = new heyu::CHtmlViewEx(&window);
        view->setGeometry(1, 42, 458, 179);
        const auto page = SampleSiteFile(QStringLiteral("http://www.heyu.test/webClient/jsp/flash.jsp"));
        if (!page)
            return 1;
        view->ShowPage(heyu::BuildBannerContent(*page, window.devicePixelRatioF(), &SampleSiteFile));
        if (!Show(&window))
            return 1;
        gallery.Add(QStringLiteral("banner"), QStringLiteral("横幅 banner view, the sample page"),
                    Capture(&window, window.rect()));
    }

    return gallery.Overview() && skinOk ? 0 : 1;
}
