// The desktop portal's file chooser for the single file. A static Qt carries no theme plugin of the
// desktop's own (GTK, KDE), so its folder dialog would always be Qt's; where the desktop runs
// xdg-desktop-portal, the portal's theme shows the desktop's own chooser instead, and without a
// portal on the session bus it falls back to Qt's dialog.
#pragma once

namespace heyu {

// Call before the application object exists. In a static build, when the user chose no platform
// theme, names the portal's theme for the application object's constructor, which picks the theme,
// and takes the name back inside it so that no program the installer starts inherits it.
void UseDesktopPortalThemeWhereLinkedIn();

} // namespace heyu
