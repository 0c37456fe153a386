#include "res/resources.h"

#include "res/png.h"

#include <QPixmap>

namespace heyu {

QString SkinResourcePath(int id, int scale) {
    if (scale == 2)
        return QStringLiteral(":/skin/%1@2x.png").arg(id);
    return QStringLiteral(":/skin/%1.png").arg(id);
}

QIcon HeyuIcon() {
    // Decoded here rather than named to QIcon, which would offer each file to every image plugin
    // (see res/png.h).
    QIcon icon;
    const auto add = [&icon](const QString& path) {
        const QImage image = ReadPng(path);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    };
    add(QString::fromLatin1(kIconResource));
    for (int size : {16, 24, 32, 48, 64, 128})
        add(QStringLiteral(":/icon/heyu_%1.png").arg(size));
    return icon;
}

} // namespace heyu
