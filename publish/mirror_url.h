// Which mirror URLs a manifest may list: those every installer reads back unchanged and can fetch.
#pragma once

#include <QString>

#include <optional>

namespace heyu::publish {

// Nothing when `url` is fit for the manifest; otherwise why not, as a phrase ("its scheme ... is
// not http, https or ftp"). Refused: a scheme other than http, https and ftp; more than the 511
// characters the installer reads; control characters, blanks or anything outside printable ASCII;
// no host.
std::optional<QString> UrlRefusal(const QString& url);

} // namespace heyu::publish
