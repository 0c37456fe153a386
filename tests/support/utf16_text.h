// Text as a Windows-made file holds it: UTF-16 little-endian after a byte-order mark.
#pragma once

#include <QByteArray>
#include <QString>

namespace heyu::test {

// Every code unit is written as it is, unpaired surrogates included, so that a reader meets
// exactly the units it was given.
inline QByteArray Utf16LeWithBom(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

} // namespace heyu::test
