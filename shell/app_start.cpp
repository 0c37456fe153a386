#include "shell/app_start.h"

#include "shell/caption_font.h"

#include <QCoreApplication>

#include <cstdlib>
#include <unistd.h>

namespace heyu {

void PrepareApplicationStart() {
    // The browser engine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // The banner view draws through OpenGL and shares its textures with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Inside the application object's constructor, once its font database exists and before any
    // text is laid out.
    qAddPreRoutine(UseEmbeddedCjkFontWhereNeeded);
}

} // namespace heyu
