// Splits a URL into the host and port that a TCP connection to it would use.
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace heyu {

struct HostPort {
    std::string host; // as the URL names it (an IPv6 literal keeps its brackets)
    int port = 0;     // explicit, else the scheme's default (80 for HTTP, 443 for HTTPS, 21 for FTP)
};

// Nothing when the text is no URL with a scheme and host that libcurl's URL parser accepts.
std::optional<HostPort> SplitHostPort(const QString& url);

} // namespace heyu
