#include "engine/masked_url.h"

namespace heyu {

QString MaskedUrl(const QString& url) {
    // libcurl takes a URL without a scheme too, guessing one.
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    // The authority ends where the path, the query or the fragment begins; its user part ends at
    // the last '@' within it (a password may hold further '@' signs written plainly).
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    const qsizetype at = url.lastIndexOf(u'@', end - 1);
    if (at < start)
        return url;
    const qsizetype colon = url.indexOf(u':', start);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon + 1) + QStringLiteral("****") + url.mid(at);
}

} // namespace heyu
