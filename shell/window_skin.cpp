#include "shell/window_skin.h"

#include "controls/skin_paint.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace heyu {

namespace {

// Qt's raster engine hands a blended fill of more than 95 device lines to a pool of threads,
// which the first such fill starts: two threads, and a wait for them, in the window's first
// paint, for a column one pixel wide. A side of the frame is filled in pieces it does at once.
void FillColumn(QPainter& painter, int x, int top, int height, const QColor& color, qreal dpr) {
    const int piece = std::max(1, static_cast<int>(48 / std::ceil(std::max<qreal>(dpr, 1))));
    for (int y = top; y < top + height; y += piece)
        painter.fillRect(x, y, 1, std::min(piece, top + height - y), color);
}

} // namespace

int PaintWindowSkin(QPainter& painter, QSize size, const QString& titleImagePath) {
    const int w = size.width(), h = size.height();
    painter.fillRect(0, 0, w, h, QColor(0xF0, 0xF0, 0xF0));

    // Read as every skin picture is (never through a link, bounded in size, decoded as PNG first).
    // On a device of ratio 2 the picture with twice the pixels covers the strip one to one.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage title = LoadSkinPicture(titleImagePath, dpr);
    const int titleHeight = title.isNull() ? 0 : qRound(title.deviceIndependentSize().height());
    if (!title.isNull())
        painter.drawImage(QRect(0, 0, w, titleHeight), title);

    // Nearly opaque grey, over the title picture along the top and the sides.
    const QColor frame(0xC8, 0xC8, 0xC8, 0xFE);
    painter.fillRect(0, 0, w, 1, frame);
    painter.fillRect(0, h - 1, w, 1, frame);
    FillColumn(painter, 0, 1, h - 2, frame, dpr);
    FillColumn(painter, w - 1, 1, h - 2, frame, dpr);
    return titleHeight;
}

} // namespace heyu
