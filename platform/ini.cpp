/*
 * Turns the bytes of a profile file into nested hash tables of folded names and answers lookups
 * from them. Parsing decodes the whole text first, then tests each line for a section header and
 * splits it as an entry only inside an accepted section. Duplicates are dropped at that point, so
 * a lookup needs no order of its own. The default text and the length limit are applied after the
 * lookup, and the call that takes a path reads the file anew each time.
 */
#include "platform/ini.h"

#include "platform/ini_internal.h"

#include <QFile>
#include <QtEndian>

namespace heyu {

namespace ini_detail {

QString DecodeProfileText(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    // The bytes FF FE 41 00 42 give units = (5 - 2) / 2 = 1 and the text "A".
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        const qsizetype units = (size - 2) / 2; // an odd last byte is ignored
        QString text(units, Qt::Uninitialized);
        qFromLittleEndian<quint16>(data + 2, units, text.data());
        return text;
    }
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, size - 3);
    return QString::fromUtf8(bytes);
}

// The result is a view into the caller's text and must not outlive it. For all-blank input b
// reaches e, so the second loop stops at once and the view is empty.
QStringView TrimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// *name is written only when the result is true.
bool SectionHeader(QStringView line, QStringView* name) {
    qsizetype i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != u'[')
        return false;
    QStringView rest = line.mid(i + 1);
    const qsizetype close = rest.indexOf(u']');
    if (close >= 0)
        rest = rest.left(close);
    *name = TrimBlanks(rest);
    return true;
}

void SplitEntry(QStringView line, QStringView* key, QStringView* value) {
    // Later '=' signs belong to the value: "a=b=c" gives key "a" and value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        *key = TrimBlanks(line);
        *value = QStringView();
        return;
    }
    *key = TrimBlanks(line.left(eq));
    QStringView v = TrimBlanks(line.mid(eq + 1));
    // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
    // survive, because trimming came before.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    *value = v;
}

} // namespace ini_detail

using namespace ini_detail;

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile ini;
    const QString text = DecodeProfileText(bytes);
    QHash<QString, QString>* section = nullptr; // null: outside any section, or in a repeated one
    ForEachLine(text, [&](QStringView line) {
        QStringView name;
        if (SectionHeader(line, &name)) {
            QString folded = FoldName(name);
            // A repeated section is skipped whole, not merged: after "[a]", "x=1", "[A]", "y=2"
            // the key y is not found.
            if (ini.m_sections.contains(folded)) {
                section = nullptr; // the first section of a name wins
            } else {
                // Inserting may move the other sections; only the new one is referred to from now.
                section = &ini.m_sections.insert(std::move(folded), {}).value();
            }
            return;
        }
        if (!section)
            return;
        const QStringView trimmed = TrimBlanks(line);
        if (trimmed.isEmpty())
            return;
        QStringView key;
        QStringView value;
        SplitEntry(trimmed, &key, &value);
        QString foldedKey = FoldName(key);
        if (!section->contains(foldedKey)) // the first key of a name wins
            section->insert(std::move(foldedKey), value.toString());
    });
    return ini;
}

// An empty result does not tell an unreadable file from one without section headers.
IniFile IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    // The names asked for are trimmed as the names in the file are: " oem " finds "[oem]".
    const auto s = m_sections.constFind(FoldName(TrimBlanks(section)));
    if (s == m_sections.cend())
        return std::nullopt;
    const auto k = s->constFind(FoldName(TrimBlanks(key)));
    if (k == s->cend())
        return std::nullopt;
    return *k;
}

QString ProfileString(const IniFile& ini, const QString& section, const QString& key,
                      const QString& defaultValue, int capacity) {
    if (capacity <= 0)
        return {};
    QString text;
    // A key present with an empty value gives empty text, not the default.
    if (auto v = ini.value(section, key)) {
        text = std::move(*v);
    } else {
        // Windows drops the trailing blanks of the default text.
        text = defaultValue;
        qsizetype e = text.size();
        while (e > 0 && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
            --e;
        text.truncate(e);
    }
    // With capacity 4, "abcdef" becomes "abc"; capacity 1 leaves nothing.
    if (text.size() > capacity - 1)
        text.truncate(capacity - 1);
    return text;
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int capacity, const QString& path) {
    return ProfileString(IniFile::load(path), section, key, defaultValue, capacity);
}

} // namespace heyu
