// Where the banner page is. The host is the build's HEYU_BANNER_HOST; the path is fixed. Tests
// and benchmarks point it at a server on loopback.
#pragma once

#include <QString>

namespace heyu {

// http://<banner host>/webClient/jsp/flash.jsp
QString DefaultBannerUrl();

// The process-wide banner URL, starting from the default. Set it before the main window is made;
// the window reads it once.
QString& BannerUrl();

} // namespace heyu
