// Draws the installer's skin pictures and its icon and writes them as PNG files:
//   heyu_make_skins <res folder>   ->  <res folder>/skin/<id>.png, <res folder>/skin/<id>@2x.png,
//                                      <res folder>/icon/heyu*.png
// The pictures are vector drawings, so they can be remade at any time; the committed PNGs are what
// the build compiles in. Each skin picture is drawn once in its own size and once more, from the
// same drawing in the same coordinates, with twice the pixels in each direction for screens of
// device pixel ratio 2.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Frame strips keep frames side by side; frame 3 repeats frame 0 (no state selects it).
constexpr int kFrames = 4;

QColor Rgb(int r, int g, int b, int a = 255) {
    return QColor(r, g, b, a);
}

QFont TitleFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK")});
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The product's emblem in `color`, inside the square `r`: a ring around an islet with a sprouting
// grain stalk.
void DrawEmblem(QPainter& p, const QRectF& r, const QColor& color) {
    const double s = r.width();
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(color, s * 0.075));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(at(0.06, 0.06), at(0.94, 0.94)));

    QPainterPath islet;
    islet.moveTo(at(0.2, 0.74));
    islet.cubicTo(at(0.32, 0.56), at(0.68, 0.56), at(0.8, 0.74));
    islet.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(islet);

    QPainterPath stalk;
    stalk.moveTo(at(0.48, 0.64));
    stalk.quadTo(at(0.44, 0.4), at(0.6, 0.2));
    p.setPen(QPen(color, s * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stalk);

    // Three grains hanging off the stalk, the top one the largest.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const struct {
        double x, y, len, angle;
    } grains[] = {{0.6, 0.2, 0.17, 40}, {0.5, 0.33, 0.15, 210}, {0.53, 0.42, 0.14, 30}};
    for (const auto& g : grains) {
        p.save();
        p.translate(at(g.x, g.y));
        p.rotate(g.angle);
        p.drawEllipse(QRectF(0, -g.len * s * 0.22, g.len * s, g.len * s * 0.44));
        p.restore();
    }
    p.restore();
}

// A picture of w x h in drawing coordinates, with `scale` pixels per unit.
QImage Opaque(int w, int h, int scale) {
    QImage img(w * scale, h * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    return img;
}

QImage Translucent(int w, int h, int scale) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    return img;
}

QLinearGradient Vertical(int h, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Builds a strip of kFrames frames of `fw` x `h`, drawing frames 0..2 with `frame` and copying
// frame 0 into frame 3.
QImage Strip(int fw, int h, int scale, const std::function<void(QPainter&, int index)>& frame) {
    QImage img = Translucent(fw * kFrames, h, scale);
    QPainter p(&img);
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(i * fw, 0);
        p.setClipRect(0, 0, fw, h);
        frame(p, i);
        p.restore();
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(3 * fw, 0), img.copy(0, 0, fw * scale, h * scale));
    return img;
}

QImage Title(int scale) {
    QImage img = Opaque(460, 42, scale);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 460, 42), Vertical(42, Rgb(0, 60, 113), Rgb(18, 89, 146)));
    DrawEmblem(p, QRectF(9, 7, 28, 28), Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    p.setFont(TitleFont(19));
    p.drawText(QRectF(44, 0, 120, 42), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("禾屿"));
    return img;
}

// The ground of the title-bar buttons: clear in Normal, a light blue fading towards the bottom in
// Hover, the same but stronger in Pressed.
void CaptionGround(QPainter& p, int index, int w, int h) {
    if (index == 0)
        return;
    const int top = index == 1 ? 110 : 190;
    const int bottom = index == 1 ? 10 : 50;
    p.fillRect(0, 0, w, h, Vertical(h, Rgb(145, 212, 255, top), Rgb(145, 212, 255, bottom)));
}

void EdgeLine(QPainter& p, int x, int h) {
    p.fillRect(x, 0, 1, h, Rgb(0, 121, 208, 75));
}

QImage Close(int scale) {
    return Strip(31, 24, scale, [](QPainter& p, int index) {
        CaptionGround(p, index, 31, 24);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(15.5, 12);
        p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
        p.drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
        EdgeLine(p, 30, 24);
    });
}

QImage Hide(int scale) {
    return Strip(31, 24, scale, [](QPainter& p, int index) {
        CaptionGround(p, index, 31, 24);
        p.fillRect(10, 13, 11, 2, Qt::white);
        EdgeLine(p, 0, 24);
        EdgeLine(p, 30, 24);
    });
}

// Face of a button: frame 0 lighter at the top, frame 1 lighter at the bottom, frame 2 flat.
QBrush Face(int index, int h, const QColor& light, const QColor& dark, const QColor& flat) {
    if (index == 0)
        return Vertical(h, light, dark);
    if (index == 1)
        return Vertical(h, dark, light);
    return flat;
}

QImage Browse(int scale) {
    return Strip(62, 24, scale, [](QPainter& p, int index) {
        p.fillRect(0, 0, 62, 24, Face(index, 24, Rgb(238, 238, 238), Rgb(208, 208, 208), Rgb(227, 227, 227)));
        // The border as the ring between two rectangles rather than a stroked one: a stroke is
        // centred on its line and would fall half outside the frame at twice the pixels.
        QPainterPath border;
        border.addRect(0, 0, 62, 24);
        border.addRect(1, 1, 60, 22);
        p.fillPath(border, Rgb(150, 150, 150, 210));
    });
}

QImage Install(int scale) {
    return Strip(97, 30, scale, [](QPainter& p, int index) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Face(index, 30, Rgb(134, 206, 44), Rgb(100, 174, 20), Rgb(130, 202, 36)));
        // Rounded corners antialiased against a clear ground: soft, translucent corner pixels.
        p.drawRoundedRect(QRectF(0, 0, 97, 30), 4, 4);
        p.setPen(QPen(Rgb(255, 255, 255, 60), 1));
        p.drawLine(QPointF(4, 1.5), QPointF(93, 1.5));
    });
}

QImage ProgressTrack(int scale) {
    QImage img = Opaque(473, 23, scale);
    img.fill(Rgb(223, 223, 223));
    return img;
}

QImage ProgressFill(int scale) {
    QImage img = Opaque(473, 23, scale);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 473, 23), Vertical(23, Rgb(130, 203, 35), Rgb(111, 184, 31)));
    return img;
}

QImage Icon(int size) {
    QImage img = Translucent(size, size, 1);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(size, Rgb(18, 89, 146), Rgb(0, 60, 113)));
    const double radius = size * 0.2;
    p.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
    const double inset = size * 0.14;
    DrawEmblem(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), Qt::white);
    return img;
}

// Opaque pictures are stored as RGB, translucent ones as RGBA, and every row unfiltered: the window
// decodes them before its first paint, and undoing the Paeth filter of a picture compressed for
// size was most of that work. The pictures are small, so they grow little or even shrink.
bool WritePng(const QImage& img, std::FILE* file) {
    const bool alpha = img.hasAlphaChannel();
    const QImage out = img.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const auto destroy = [&] { png_destroy_write_struct(&png, &info); };
    if (!info) {
        destroy();
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        destroy();
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(out.width()), static_cast<png_uint_32>(out.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(out.dotsPerMeterX()),
                 static_cast<png_uint_32>(out.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < out.height(); ++y)
        png_write_row(png, out.constScanLine(y));
    png_write_end(png, nullptr);
    destroy();
    return true;
}

bool Save(const QImage& img, const QString& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(qPrintable(path), "wb"),
                                                               &std::fclose);
    if (!file || !WritePng(img, file.get())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <res folder>\n", argv[0]);
        return 2;
    }
    const QDir res(QString::fromLocal8Bit(argv[1]));
    if (!res.mkpath(QStringLiteral("skin")) || !res.mkpath(QStringLiteral("icon"))) {
        std::fprintf(stderr, "cannot create the folders under %s\n", argv[1]);
        return 1;
    }
    const struct {
        int id;
        QImage (*draw)(int scale);
    } skins[] = {{132, Title},   {133, Close},         {134, Hide},        {135, Browse},
                 {136, Install}, {139, ProgressTrack}, {140, ProgressFill}};
    bool ok = true;
    for (const auto& s : skins) {
        ok &= Save(s.draw(1), res.filePath(QStringLiteral("skin/%1.png").arg(s.id)));
        ok &= Save(s.draw(2), res.filePath(QStringLiteral("skin/%1@2x.png").arg(s.id)));
    }
    ok &= Save(Icon(256), res.filePath(QStringLiteral("icon/heyu.png")));
    for (int size : {16, 24, 32, 48, 64, 128})
        ok &= Save(Icon(size), res.filePath(QStringLiteral("icon/heyu_%1.png").arg(size)));
    return ok ? 0 : 1;
}
