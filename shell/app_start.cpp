#include "shell/app_start.h"

#include "res/resources.h"
#include "shell/caption_font.h"
#include "shell/plugin_paths.h"
#include "shell/portal_theme.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace heyu {

void PrepareApplicationStart() {
    // First: nothing may load a plugin from beside the executable.
    UseOnlyQtsOwnPlugins();
    UseDesktopPortalThemeWhereLinkedIn();
    // Inside the application object's constructor, once its font database exists and before any
    // text is laid out.
    qAddPreRoutine(UseEmbeddedCjkFont);
}

QTranslator* InstallQtTranslations(QCoreApplication* app) {
    // Every text of the window is Chinese whatever the desktop's language, so the standard
    // buttons ("是"/"否") and the folder dialog must be too: Qt's own texts from the translations
    // compiled in (those installed with Qt where the build has none), and what Qt words through
    // the locale (the folder type's name from the MIME database, dates) in Chinese as well.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(app);
    const bool loaded =
        translator->load(QString::fromLatin1(kQtTranslationsResource)) ||
        translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace heyu
