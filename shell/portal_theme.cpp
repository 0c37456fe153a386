/*
 * Sets the platform theme variable only for the span of the application object's construction.
 */
#include "shell/portal_theme.h"

#include <QCoreApplication>

#include <cstdlib>

namespace heyu {

namespace {

void TakeBackThemeName() {
    ::unsetenv("QT_QPA_PLATFORMTHEME");
}

} // namespace

void UseDesktopPortalThemeWhereLinkedIn() {
#if defined(QT_STATIC)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return;
    ::setenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal", 1);
    // Registered only after the name was set here, so a user's own value is never removed.
    qAddPreRoutine(TakeBackThemeName);
#endif
}

} // namespace heyu
