#include "shell/app_start.h"

#include "shell/caption_font.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace heyu {

void PrepareApplicationStart() {
    // Inside the application object's constructor, once its font database exists and before any
    // text is laid out.
    qAddPreRoutine(UseEmbeddedCjkFontWhereNeeded);
}

QTranslator* InstallQtTranslations(QCoreApplication* app) {
    // Every text of the window is Chinese whatever the desktop's language, so the standard
    // buttons ("是"/"否") and the folder dialog must be too.
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace heyu
