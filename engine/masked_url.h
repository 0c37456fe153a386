// URLs as the run log shows them: a mirror may be listed with its credentials
// ("ftp://user:secret@host/..."), and a log is sent to support.
#pragma once

#include <QString>

namespace heyu {

// `url` with the password of its user part replaced by "****" ("ftp://user:****@host/p"); the
// user name, host, path and everything else are kept; a URL without a scheme is read as libcurl
// reads it, from its start. A URL without a password is returned as it is.
QString MaskedUrl(const QString& url);

} // namespace heyu
