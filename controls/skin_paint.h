// Drawing helpers shared by the skinned controls.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

#include <cstdint>

namespace heyu {

// Decodes the picture in the skin file at `path`; a null image when it cannot be read or decoded.
// The controls call it at every paint and keep nothing, so the file is free again once the paint is
// over and a later window may rewrite it. Like every file of the temporary folder it is opened
// without following a link, and only a regular file is read (a FIFO would block the paint).
//
// On a device of pixel ratio above 1 the picture with twice the pixels beside the file
// (HighResolutionSkinPath) is taken where one can be decoded, tagged with device pixel ratio 2;
// its frames and sizes are then twice those of the file's picture, and
// QImage::deviceIndependentSize gives them in the coordinates of the layout.
QImage LoadSkinPicture(const QString& path, qreal devicePixelRatio = 1);

// The part `source` of `image` stretched to `size` device pixels, tagged with the device pixel
// ratio `dpr` so that it covers size / dpr in a painter's coordinates. The part is cut out before
// it is stretched, so smoothing never pulls in the pixels around it, and a side whose length does
// not change keeps its pixels one to one.
QImage StretchedPart(const QImage& image, const QRect& source, QSize size, qreal dpr);

// The source rectangle of frame `index` of a strip `width` x `height` cut into `frames` frames:
// x = index * width / frames and width / frames, in unsigned 32-bit arithmetic (multiplication
// before division), the full height.
QRect FrameRect(int width, int height, int frames, int index);

// The colour captions are drawn in: the text colour's red, green and blue at alpha 254.
QColor CaptionColor(QRgb color);

// The dialogs' font: "MS Shell Dlg" of 8 points, which a Chinese system draws in "宋体"; where
// neither family is installed, the CJK face the captions use.
QFont DialogFont();

// The caption font: "宋体" of `points` points at 96 dpi, with the style bits of a GDI+ font style
// (1 bold, 2 italic, 4 underline, 8 strike-out). Where that family is missing, an installed CJK
// font takes its place.
QFont CaptionFont(int points, int styleBits);

// Qt alignment flags for a GDI+ string alignment (0 near, 1 centre, 2 far).
Qt::Alignment HorizontalAlignment(int align);
Qt::Alignment VerticalAlignment(int lineAlign);

} // namespace heyu
