/*
 * Builds the default URL on first access; writes through the returned reference then persist.
 */
#include "shell/banner_settings.h"

namespace heyu {

QString DefaultBannerUrl() {
    return QStringLiteral("http://%1/webClient/jsp/flash.jsp").arg(QStringLiteral(HEYU_BANNER_HOST));
}

QString& BannerUrl() {
    static QString url = DefaultBannerUrl();
    return url;
}

} // namespace heyu
