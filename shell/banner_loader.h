// Loading the banner module on demand, so the installer's start does not wait for the browser
// engine's libraries.
#pragma once

#include <QString>

class QWidget;

namespace heyu {

// The banner view in `parent` (which owns it), navigated to `url`, or nullptr when the module
// cannot be loaded; the banner area then stays empty, as it does for a page that cannot be reached.
// The module, libheyu_banner.so, ships next to the executable. Once loaded it stays loaded.
QWidget* CreateBannerView(QWidget* parent, const QString& url);

// For programs that do not sit next to the module (tests, benchmarks): the module file to load
// instead. Call before the first CreateBannerView.
void SetBannerModulePath(const QString& path);

} // namespace heyu
