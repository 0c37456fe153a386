/*
 * Turns the bytes of a fetched banner page into a QTextDocument with its pictures already decoded
 * and registered under the names the page uses. BuildBannerContent runs the steps from cheap to
 * costly: limits on the raw bytes, parsing, limits on the parsed document, then the pictures. A
 * page that breaks a limit comes back with its URL but a null document, while a picture that fails
 * is skipped and the rest of the page stands. The pictures draw on one shared pixel budget, so an
 * earlier one can leave too little for a later one.
 */
#include "controls/banner_page.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

#include <utility>

namespace heyu {

namespace {

// The page's document. Qt's own resource loading would read local files for any name it does not
// know (a style sheet linked as file:///dev/zero would never end): here a name is answered only
// from what was fetched, and the one style sheet by the source, while the HTML is read.
class BannerDocument : public QTextDocument {
public:
    std::function<QVariant(const QUrl&)> styleSheet;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        // The exchange empties the hook before calling it, so even a failed fetch uses up the
        // page's one style sheet.
        if (type == QTextDocument::StyleSheetResource && styleSheet)
            return std::exchange(styleSheet, nullptr)(name);
        return {};
    }
};

QString DecodeHtml(const QByteArray& bytes) {
    // The charset the page declares (a byte-order mark, <meta charset>), else UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // The decoder is invalid when Qt has no converter for the declared charset.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

// The names of the document's pictures, each once, in the page's order.
QStringList ImageNames(const QTextDocument& document) {
    QStringList names;
    QSet<QString> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                names << name;
            }
        }
    }
    return names;
}

// Frames that are not tables add nothing but are still searched: a lone table gives 1, a table in
// its cell 2.
int TableDepth(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, TableDepth(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0));
    return deepest;
}

qreal FontPixels(const QTextCharFormat& format) {
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.intProperty(QTextFormat::FontPixelSize);
    // Points become pixels at 96 per inch, so 108 pt is 144 px. A format with no size set gives 0
    // and passes the limit.
    return format.fontPointSize() * 96 / 72;
}

} // namespace

bool WithinTagLimits(const QByteArray& html, const BannerPageLimits& limits) {
    if (html.count('<') > limits.maxTags)
        return false;
    qsizetype images = 0;
    // Matches only the prefix in either case, so "<IMG" counts and so does "<imgx". The size test
    // keeps the three compared bytes inside the array.
    for (qsizetype at = html.indexOf('<'); at >= 0; at = html.indexOf('<', at + 1))
        if (at + 4 <= html.size() && qstrnicmp(html.constData() + at + 1, "img", 3) == 0)
            ++images;
    return images <= limits.maxImages;
}

bool WithinDocumentLimits(const QTextDocument& document, const BannerPageLimits& limits) {
    if (document.characterCount() > limits.maxCharacters ||
        TableDepth(document.rootFrame()) > limits.maxTableDepth)
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An empty paragraph has no fragments to check below, yet its own character format still
        // carries a type size.
        if (FontPixels(block.charFormat()) > limits.maxFontPixels)
            return false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (FontPixels(format) > limits.maxFontPixels)
                return false;
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                if (image.width() > limits.maxImageBox || image.height() > limits.maxImageBox)
                    return false;
            }
        }
    }
    return true;
}

QUrl TwiceThePixelsName(const QUrl& url) {
    QUrl twice = url;
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    qsizetype dot = path.lastIndexOf(u'.');
    // No dot, a dot in a folder name, or one that starts the file name is no extension, so the
    // suffix goes at the end: "/a.b/pic" gives "/a.b/pic@2x".
    if (dot <= slash + 1)
        dot = path.size();
    path.insert(dot, QStringLiteral("@2x"));
    twice.setPath(path);
    return twice;
}

QImage DecodeBannerImage(const QByteArray& bytes, int maxSide, qint64 maxPixels, bool* animated) {
    if (animated)
        *animated = false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // The format is detected from the content, since a buffer has no file name; the URL's
    // extension plays no part.
    if (format != "png" && format != "jpeg" && format != "gif")
        return {};
    // The size the header declares, checked before a single pixel is allocated.
    const QSize size = reader.size();
    // The product is taken in 64 bits. With the default limits 2048 x 1024 just fits, while 2048 x
    // 2048 is refused although each side passes.
    auto fits = [&](QSize s) {
        return s.isValid() && !s.isEmpty() && s.width() <= maxSide && s.height() <= maxSide &&
               qint64(s.width()) * s.height() <= maxPixels;
    };
    if (!fits(size))
        return {};
    const bool moving = format == "gif" && reader.supportsAnimation() && reader.imageCount() != 1;
    QImage image;
    // The decoded size is tested again, so the limits hold for the real picture and not just for
    // its header.
    if (!reader.read(&image) || !fits(image.size()))
        return {};
    if (animated)
        *animated = moving;
    return image;
}

BannerContent BuildBannerContent(const BannerResource& page, qreal devicePixelRatio,
                                 const BannerResourceSource& source, const BannerPageLimits& limits) {
    BannerContent content;
    content.pageUrl = QUrl(page.url);
    if (!WithinTagLimits(page.body, limits))
        return content;
    auto document = std::make_unique<BannerDocument>();
    // The page places its own margins; none of the view's are added.
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    document->styleSheet = [&](const QUrl& name) -> QVariant {
        const std::optional<BannerResource> sheet = source(content.pageUrl.resolved(name).toString());
        return sheet ? QVariant(QString::fromUtf8(sheet->body)) : QVariant();
    };
    document->setHtml(DecodeHtml(page.body));
    // The hook refers to this call's locals, and a page without a style sheet leaves it unused;
    // the document outlives the call, so it must not keep it.
    document->styleSheet = nullptr;
    if (!WithinDocumentLimits(*document, limits))
        return content;

    // With the defaults, three pictures of the largest size use this up; a fourth is offered 0
    // pixels and fails to decode.
    qint64 pixelsLeft = limits.totalPixels;
    for (const QString& name : ImageNames(*document)) {
        const QUrl url = content.pageUrl.resolved(QUrl(name));
        QImage image;
        QByteArray bytes;
        bool animated = false;
        qreal ratio = 1;
        auto tryFetch = [&](const QUrl& from, qreal r) {
            const std::optional<BannerResource> got = source(from.toString());
            if (!got)
                return false;
            image = DecodeBannerImage(got->body, limits.maxSide, std::min(limits.maxPixels, pixelsLeft),
                                      &animated);
            if (image.isNull())
                return false;
            bytes = got->body;
            ratio = r;
            return true;
        };
        // A 2x variant that is missing or does not decode falls back to the plain name. At a ratio
        // of 1 or less the variant is not requested.
        if (!(devicePixelRatio > 1 && tryFetch(TwiceThePixelsName(url), 2)) && !tryFetch(url, 1))
            continue;
        pixelsLeft -= qint64(image.width()) * image.height();
        // A 916 x 358 variant with ratio 2 then measures 458 x 179, while the budget above was
        // charged for its real pixels.
        image.setDevicePixelRatio(ratio);
        // The name exactly as the page wrote it: that is what the layout asks for.
        document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        if (animated)
            content.movies.push_back({QUrl(name), std::move(bytes), ratio});
    }
    content.document = std::move(document);
    return content;
}

} // namespace heyu
