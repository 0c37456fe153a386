// The numbers the libcurl stand-in of curl_before_7_85.cpp refuses with, as libcurl defines them.
#pragma once

namespace heyu::test {

inline constexpr int kCurlOptProtocolsStr = 10318;      // CURLOPT_PROTOCOLS_STR
inline constexpr int kCurlOptRedirProtocolsStr = 10319; // CURLOPT_REDIR_PROTOCOLS_STR
inline constexpr int kCurlUnknownOption = 48;           // CURLE_UNKNOWN_OPTION

} // namespace heyu::test
