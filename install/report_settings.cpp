/*
 * The default is composed anew on each call; the shared base takes it once, on first use.
 */
#include "install/report_settings.h"

namespace heyu {

QString DefaultReportBase() {
    return QStringLiteral("http://%1/webClient/client/onlineDownLoadAction.do?")
        .arg(QStringLiteral(HEYU_BANNER_HOST));
}

QString& ReportBase() {
    static QString base = DefaultReportBase();
    return base;
}

} // namespace heyu
