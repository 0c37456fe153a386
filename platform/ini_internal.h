// The line rules of profile files, shared by the INI reader and the registry file writer.
// Internal to platform/.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace heyu::ini_detail {

// The text of a profile file: UTF-16 LE after its byte-order mark (an odd last byte is ignored),
// anything else UTF-8 with an optional byte-order mark skipped (invalid bytes become U+FFFD).
QString DecodeProfileText(const QByteArray& bytes);

// The blanks trimmed around names and values: space, tab and vertical tab.
inline bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\v';
}

// Without the blanks around it.
QStringView TrimBlanks(QStringView s);

// The name of a section header line (first non-blank character '['): the text up to the first ']'
// (or the end of the line), trimmed. False when the line is no header.
bool SectionHeader(QStringView line, QStringView* name);

// An entry line split at its first '=' into trimmed key and trimmed value with one pair of
// enclosing quotes removed; a line without '=' is a key with an empty value.
void SplitEntry(QStringView line, QStringView* key, QStringView* value);

// The form under which names are compared.
inline QString FoldName(QStringView name) {
    return name.toString().toCaseFolded();
}

// Calls f(line) for every line of `text` (ends: LF, CR LF, CR), the end not included.
template <typename F> void ForEachLine(QStringView text, F&& f) {
    const QChar* p = text.data();
    const QChar* const end = p + text.size();
    while (p < end) {
        const QChar* q = p;
        while (q < end && *q != u'\n' && *q != u'\r')
            ++q;
        f(QStringView(p, q - p));
        if (q < end && *q == u'\r' && q + 1 < end && q[1] == u'\n')
            ++q;
        p = q + 1;
    }
}

} // namespace heyu::ini_detail
