#include "publish/mirror_url.h"

#include "engine/manifest.h"
#include "engine/url_host_port.h"

namespace heyu::publish {

std::optional<QString> UrlRefusal(const QString& url) {
    if (url.isEmpty())
        return QStringLiteral("it is empty");
    if (url.size() > kManifestUrlCapacity - 1)
        return QStringLiteral("it is %1 characters long; the installer reads at most %2")
            .arg(url.size())
            .arg(kManifestUrlCapacity - 1);
    for (const QChar c : url) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("it holds the control character U+%1")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        // The manifest reader drops blanks around a value and an enclosing pair of quotes, and
        // the URL goes to the server as it is written.
        if (c == u' ')
            return QStringLiteral("it holds a blank (write it as %20)");
        if (c.unicode() > 0x7e)
            return QStringLiteral("it holds a character outside printable ASCII (percent-encode it)");
    }
    const qsizetype colon = url.indexOf(QStringLiteral("://"));
    if (colon <= 0)
        return QStringLiteral("it has no scheme (http://, https:// or ftp://)");
    const QString scheme = url.left(colon).toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
        return QStringLiteral("its scheme \"%1\" is not http, https or ftp").arg(url.left(colon));
    // libcurl reads "http:///host/path" as if the host were there; the installer's server list
    // should not depend on that leniency.
    const QString rest = url.mid(colon + 3);
    if (rest.isEmpty() || rest.front() == u'/' || rest.front() == u'?' || rest.front() == u'#' ||
        rest.front() == u'@' || rest.front() == u':' || !SplitHostPort(url))
        return QStringLiteral("it names no host (or cannot be parsed as a URL)");
    return std::nullopt;
}

} // namespace heyu::publish
