/*
 * Escapes text one UTF-16 unit at a time: ESC (U+001B) comes out as the four characters \x1b, a
 * single backslash as two.
 */
#include "publish/printable.h"

namespace heyu::publish {

QString PrintableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace heyu::publish
