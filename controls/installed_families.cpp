#include "controls/installed_families.h"

#include <QFont>
#include <QSet>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace heyu {

namespace {

template <auto Destroy> struct FcDeleter {
    template <class T> void operator()(T* p) const { Destroy(p); }
};

// Every name of every font fontconfig lists, folded to lower case: Qt matches family names
// without regard to case, and knows a font by each of its names.
QSet<QString> KnownFamilyNames() {
    QSet<QString> names;
    const std::unique_ptr<FcPattern, FcDeleter<FcPatternDestroy>> pattern(FcPatternCreate());
    const std::unique_ptr<FcObjectSet, FcDeleter<FcObjectSetDestroy>> objects(
        FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects)
        return names;
    const std::unique_ptr<FcFontSet, FcDeleter<FcFontSetDestroy>> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()));
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
            names.insert(QString::fromUtf8(reinterpret_cast<const char*>(name)).toCaseFolded());
    }
    return names;
}

} // namespace

QStringList InstalledFamilies(const QStringList& wanted) {
    // A family's stand-ins follow it at once: the program's own stand-in for "宋体" must come
    // before the desktop's other CJK faces.
    QStringList tried;
    for (const QString& family : wanted)
        tried += QStringList{family} + QFont::substitutes(family);
    // Looked up once: the fonts a desktop has do not change under the running window.
    static const QSet<QString> known = KnownFamilyNames();
    QStringList installed;
    for (const QString& family : tried)
        if (known.contains(family.toCaseFolded()) && !installed.contains(family, Qt::CaseInsensitive))
            installed.append(family);
    return installed.isEmpty() ? wanted : installed;
}

} // namespace heyu
