#include "shell/caption_font.h"

#include "res/resources.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>

namespace heyu {

namespace {

QByteArray ResourceBytes(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <auto Destroy> struct FcDeleter {
    template <class T> void operator()(T* p) const { Destroy(p); }
};
using CharSet = std::unique_ptr<FcCharSet, FcDeleter<FcCharSetDestroy>>;
using Pattern = std::unique_ptr<FcPattern, FcDeleter<FcPatternDestroy>>;
using ObjectSet = std::unique_ptr<FcObjectSet, FcDeleter<FcObjectSetDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, FcDeleter<FcFontSetDestroy>>;

// Whether one installed font has every character of `text`. Qt draws with the fonts fontconfig
// lists, and fontconfig answers from the character sets in its cache without opening a font file.
bool InstalledFontCovers(const QString& text) {
    const CharSet wanted(FcCharSetCreate());
    const Pattern pattern(FcPatternCreate());
    const ObjectSet objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!wanted || !pattern || !objects)
        return false;
    for (const char32_t c : text.toUcs4())
        FcCharSetAddChar(wanted.get(), c);
    // A listed font's character set must hold the pattern's.
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    const FontSet fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    return fonts && fonts->nfont > 0;
}

QString AddWhereNeeded() {
    const QString text = ProgramTextCharacters();
    if (text.isEmpty())
        return {};
    if (InstalledFontCovers(text))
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
