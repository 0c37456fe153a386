// The main window's own painting: a light background, the title strip picture and a one-pixel
// frame along all four edges.
#pragma once

#include <QPainter>
#include <QSize>
#include <QString>

namespace heyu {

// Paints the window skin for a client area of `size`. The title picture is decoded from its file
// on every call and drawn at the top, stretched to the full width at its own height (in layout
// pixels: the picture with twice the pixels where the device asks for it); a picture
// that cannot be loaded leaves the background showing. Returns the height of the title strip drawn.
int PaintWindowSkin(QPainter& painter, QSize size, const QString& titleImagePath);

} // namespace heyu
