// Loading the banner module on demand, so the installer's start does not wait for the browser
// engine's libraries.
#pragma once

#include <QString>

class QWidget;

namespace heyu {

// The banner view in `parent` (which owns it), navigated to `url`, or nullptr when the module
// cannot be loaded; the banner area then stays empty, as it does for a page that cannot be reached.
// The module is looked for next to the executable, then where the build put it, so programs run
// from the build tree (tests among them) find it too. Once loaded it stays loaded.
QWidget* CreateBannerView(QWidget* parent, const QString& url);

} // namespace heyu
