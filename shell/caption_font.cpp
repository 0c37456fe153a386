/*
 * Loads the font and the character list from compiled-in resources; the family name found by the
 * first attempt is kept for later queries.
 */
#include "shell/caption_font.h"

#include "res/resources.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

#include <optional>

namespace heyu {

namespace {

QByteArray ResourceBytes(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString AddEmbeddedFont() {
    const int id = QFontDatabase::addApplicationFontFromData(ResourceBytes(kCjkFontResource));
    // A failed load gives id -1; value(0) turns an empty family list into an empty string.
    const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    if (!family.isEmpty())
        QFont::insertSubstitution(QStringLiteral("宋体"), family);
    return family;
}

// Unset means not tried yet; an empty string means tried and failed, so no retry follows.
std::optional<QString>& Added() {
    static std::optional<QString> family;
    return family;
}

} // namespace

void UseEmbeddedCjkFont() {
    if (!Added())
        Added() = AddEmbeddedFont();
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
