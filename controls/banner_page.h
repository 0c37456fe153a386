// The banner page made into a document, away from the window's thread: the page's HTML and its
// one style sheet in Qt's rich text, its pictures decoded within limits. Nothing here reads a
// file or runs a script; what the document shows is what the page and its fetched pictures hold.
#pragma once

#include "engine/banner_fetch.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;
class QTextDocument;

namespace heyu {

// What a page may hold. A banner is 458 x 179 pixels: a few pictures, a few lines of text, a table
// or two. Qt's rich text takes time that grows fast with some structures (many pictures while it
// reads the HTML, tables within tables and very large type while it lays the page out: seconds for
// a few kilobytes), and the layout runs on the window's thread; a page beyond these limits is not
// shown at all.
struct BannerPageLimits {
    int maxTags = 4096;        // '<' in the HTML
    int maxImages = 64;        // <img in the HTML
    int maxCharacters = 20000; // of the document
    int maxTableDepth = 3;     // tables within tables
    int maxFontPixels = 144;   // size of type
    int maxImageBox = 4096;    // width or height a picture is drawn at, in pixels
    // What a picture may cost once decoded (the 2x variant of a whole banner is 916 x 358).
    int maxSide = 2048;                   // pixels, either side
    qint64 maxPixels = qint64{2} << 20;   // one picture
    qint64 totalPixels = qint64{6} << 20; // every picture of the page together
};

// An animated GIF: its bytes, played by the view (QMovie), under the name the document shows it by.
struct BannerMovie {
    QUrl name;
    QByteArray bytes;
    qreal devicePixelRatio = 1; // 2 for a 2x variant
};

struct BannerContent {
    std::unique_ptr<QTextDocument>
        document; // no parent; belongs to the thread that built it; null: not shown
    std::vector<BannerMovie> movies;
    QUrl pageUrl; // links and pictures resolve against it
};

// Whether `html` stays within the tag and picture counts of `limits` (checked before it is read).
bool WithinTagLimits(const QByteArray& html, const BannerPageLimits& limits);

// Whether the read `document` stays within the size, depth and type limits of `limits`.
bool WithinDocumentLimits(const QTextDocument& document, const BannerPageLimits& limits);

// Fetches a resource by absolute URL (the page's fetcher; the fuzz target's table).
using BannerResourceSource = std::function<std::optional<BannerResource>(const QString& url)>;

// The document of `page`, or none for a page beyond `limits`. The first style sheet it links is fetched
// through `source`, later ones are not; then each distinct picture of an <img>, in the page's order, as long
// as `source` gives them. With `devicePixelRatio` above 1 a picture's variant of twice the pixels (its name
// with
// "@2x" before the extension) is asked for first. A picture that is not PNG, JPEG or GIF, or whose
// header declares more than `limits`, is never decoded and shows as nothing.
BannerContent BuildBannerContent(const BannerResource& page, qreal devicePixelRatio,
                                 const BannerResourceSource& source, const BannerPageLimits& limits = {});

// The name of the 2x variant: "a/b.png?x" gives "a/b@2x.png?x".
QUrl TwiceThePixelsName(const QUrl& url);

// Decodes `bytes` as a PNG, JPEG or GIF within `maxSide` and `maxPixels`; a null image otherwise.
// `animated` tells whether it is a GIF of more than one frame.
QImage DecodeBannerImage(const QByteArray& bytes, int maxSide, qint64 maxPixels, bool* animated = nullptr);

} // namespace heyu
