#include "shell/caption_font.h"

#include "res/resources.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <optional>

namespace heyu {

namespace {

QByteArray ResourceBytes(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether `family` on its own, without the glyphs of other fonts, has every character of `text`.
bool Covers(const QString& family, const QString& text) {
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    for (const char32_t c : text.toUcs4())
        if (!raw.supportsCharacter(c))
            return false;
    return true;
}

QString AddWhereNeeded() {
    const QString text = ProgramTextCharacters();
    if (text.isEmpty())
        return {};
    // Only a font that fontconfig counts as Chinese can be expected to hold the texts; the first
    // that holds all of them ends the search, so a desktop with a CJK font pays for one look.
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (!QFontDatabase::isPrivateFamily(family) && Covers(family, text))
            return {};

    const int id = QFontDatabase::addApplicationFontFromData(ResourceBytes(kCjkFontResource));
    const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    if (!family.isEmpty())
        QFont::insertSubstitution(QStringLiteral("宋体"), family);
    return family;
}

std::optional<QString>& Added() {
    static std::optional<QString> family;
    return family;
}

} // namespace

void UseEmbeddedCjkFontWhereNeeded() {
    if (!Added())
        Added() = AddWhereNeeded();
}

QString EmbeddedCjkFamily() {
    return Added().value_or(QString());
}

QString ProgramTextCharacters() {
    QString characters;
    for (const QChar c : QString::fromUtf8(ResourceBytes(kProgramTextCharactersResource)))
        if (c.unicode() >= 0x80)
            characters += c;
    return characters;
}

} // namespace heyu
