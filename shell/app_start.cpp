#include "shell/app_start.h"

#include "res/resources.h"
#include "shell/caption_font.h"
#include "shell/plugin_paths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <unistd.h>

namespace heyu {

void PrepareApplicationStart() {
    // First: nothing may load a plugin from beside the executable.
    UseOnlyQtsOwnPlugins();
    // The browser engine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Everything is drawn in software, the banner too (its engine composes without a GPU). A window
    // drawn through OpenGL would wait for the OpenGL driver before its first paint, and one made
    // for plain raster drawing would be destroyed and made anew when the banner's view arrived
    // after that paint (it would vanish and come back, and under X11 a later repaint could break
    // the connection). The view then composes in software, into the raster window; and without
    // an OpenGL integration on X11 the shared context the engine asks for fails at once instead
    // of starting the driver. A value the user set is kept.
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    // The banner is one small page: one renderer process and nothing kept for pages it never shows
    // (no spare renderer, no back-forward cache; caches sized for a small device), and the GPU
    // side, which only draws in software here, inside the installer's own process. The zygote
    // for unsandboxed helpers is not started: the engine's network and GPU services run inside
    // the installer, so it would only wait, idle, for the whole installation.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS",
             "--disable-gpu --renderer-process-limit=1 --process-per-site --enable-low-end-device-mode "
             "--disable-features=BackForwardCache,SpareRendererForSitePerProcess --no-unsandboxed-zygote",
             0);
    // The browser engine requires this before the application object exists, even when nothing is
    // shared.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Inside the application object's constructor, once its font database exists and before any
    // text is laid out.
    qAddPreRoutine(UseEmbeddedCjkFontWhereNeeded);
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
