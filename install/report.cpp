#include "install/report.h"

#include "engine/curl_library.h"
#include "engine/curl_options.h"
#include "engine/curl_trace.h"
#include "engine/settings.h"
#include "install/report_settings.h"
#include "platform/paths.h"
#include "platform/run_log.h"

#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace heyu {

namespace {

// The answer is not looked at; taking it whole lets the server finish its reply.
size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

QString BuildReportUrl(int type, const QString& oemId) {
    // Encoded so that an identifier can never add or change a query key ("&type=1" inside an id
    // would otherwise forge the report's type). Letters, digits and "-._~" stay as they are.
    return ReportBase() + QStringLiteral("oemid=") + QString::fromLatin1(QUrl::toPercentEncoding(oemId)) +
           QStringLiteral("&type=") + QString::number(type);
}

int ReportInstall(int type, QString oemId) {
    const CurlLibrary* lib = Curl();
    if (!lib)
        return 1;
    const CurlEasy curl(lib->easy_init());
    if (!curl)
        return 1;

    const QByteArray url = BuildReportUrl(type, oemId).toUtf8();
    RunLog(QStringLiteral("report type %1: %2").arg(QString::number(type), QString::fromUtf8(url)));
    // The installer's own name stands for the application, as the platform's session would send it.
    const QByteArray agent = QFileInfo(GetModuleFileName()).completeBaseName().toUtf8();

    CurlOptions options(lib, curl.get());
    options.require(CURLOPT_URL, url.constData());
    options.require(CURLOPT_PROTOCOLS_STR, "http,https");
    options.prefer(CURLOPT_USERAGENT, agent.constData());
    options.require(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Settings().connectTimeoutMs));
    options.require(CURLOPT_TIMEOUT, 60L);
    options.require(CURLOPT_NOSIGNAL, 1L);
    options.require(CURLOPT_WRITEFUNCTION, DiscardBody);
    options.prefer(CURLOPT_VERBOSE, 1L);
    TraceToRunLog(lib, curl.get());
    // The proxy comes from the environment (http_proxy, no_proxy), libcurl's default.
    if (!options.complete())
        return 1;

    // A lost report changes nothing for the caller: the result is deliberately not examined.
    LogTransferResult(lib, curl.get(), lib->easy_perform(curl.get()));
    return 1;
}

} // namespace heyu
