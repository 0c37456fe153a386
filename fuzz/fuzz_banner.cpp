// The banner's page-to-picture path with any bytes from the network: the HTML and its style sheet
// read by Qt's rich text, the pictures through the PNG, JPEG and GIF decoders, all within the
// banner's limits, then the page laid out at the banner's width and drawn, and the frames of any
// animated GIF decoded as the view would play them.
// Input: one byte for the screen (bit 0 set: device pixel ratio 2), then parts separated by the
// bytes "\n--8<--\n": the page first, then what the page asks for, one part per request in the
// order of the requests (the style sheet if it links one, then each picture, 2x variants first on
// a screen of ratio 2).
#include "controls/banner_page.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kSeparator[] = "\n--8<--\n";

} // namespace

// Fontconfig, which Qt asks for fallback faces, keeps its patterns in storage LeakSanitizer cannot
// trace back to a live pointer; they are held for the life of the process, not lost per input.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const qreal ratio = (data[0] & 1) ? 2 : 1;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> parts = [&] {
        QList<QByteArray> out;
        qsizetype from = 0;
        for (qsizetype at; (at = input.indexOf(kSeparator, from)) >= 0;
             from = at + qsizetype(sizeof kSeparator - 1))
            out << input.mid(from, at - from);
        out << input.mid(from);
        return out;
    }();
    qsizetype next = 1;
    const heyu::BannerResource page{QStringLiteral("http://www.heyu.example/webClient/jsp/flash.jsp"),
                                    parts.value(0)};
    heyu::BannerContent content =
        heyu::BuildBannerContent(page, ratio, [&](const QString& url) -> std::optional<heyu::BannerResource> {
            if (next >= parts.size())
                return std::nullopt;
            return heyu::BannerResource{url, parts[next++]};
        });
    if (!content.document)
        return 0;
    content.document->setTextWidth(458);
    QImage picture(QSize(458, 179) * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        content.document->drawContents(&painter, QRectF(0, 0, 458, 179));
    }
    for (const heyu::BannerMovie& movie : content.movies) {
        QBuffer buffer;
        buffer.setData(movie.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        for (int frame = 0; frame < 8 && reader.canRead(); ++frame)
            (void)reader.read();
    }
    return 0;
}
