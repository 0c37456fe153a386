#include "res/resources.h"

namespace heyu {

QString SkinResourcePath(int id) {
    return QStringLiteral(":/skin/%1.png").arg(id);
}

QIcon HeyuIcon() {
    QIcon icon(QString::fromLatin1(kIconResource));
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icon/heyu_%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace heyu
