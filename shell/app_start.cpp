#include "shell/app_start.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <unistd.h>

namespace heyu {

void PrepareApplicationStart() {
    // The browser engine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // The banner view draws through OpenGL and shares its textures with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
