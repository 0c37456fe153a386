// PNG pictures decoded by Qt's built-in decoder alone. Given a file or bytes without a fixed
// format, Qt first offers them to every image plugin installed, and loads each one to do so; the
// window's first picture would wait for that.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace heyu {

// A null image when the data is not a PNG picture that Qt can decode.
QImage ReadPng(const QString& path);
QImage DecodePng(const QByteArray& bytes);

} // namespace heyu
