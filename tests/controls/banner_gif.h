// Small GIF files written for the banner tests (Qt reads GIF but does not write it).
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>

#include <vector>

namespace heyu::test {

// A GIF of `size` whose frames are each one solid colour of `frames` (at most four), shown
// `delayCs` hundredths of a second each, looping for ever.
QByteArray SolidFramesGif(QSize size, const std::vector<QRgb>& frames, int delayCs);

// A GIF whose header declares a picture of `size` and that holds no frame.
QByteArray GifHeaderOnly(QSize size);

} // namespace heyu::test
