#include "res/png.h"

#include <QBuffer>
#include <QImageReader>

namespace heyu {

namespace {

QImage ReadAsPng(QImageReader& reader) {
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    return ReadAsPng(reader);
}

QImage DecodePng(const QByteArray& bytes) {
    QByteArray copy = bytes; // shared, not copied: QBuffer wants a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return ReadAsPng(reader);
}

} // namespace heyu
