// libcurl's trace and each transfer's outcome, written to the run log (platform/run_log.h) rather
// than to standard error, where nobody reads them.
#pragma once

#include "engine/curl_library.h"

#include <QString>

namespace heyu {

// Routes the trace of `curl` (CURLOPT_DEBUGFUNCTION) into the run log: the library's info lines
// and the header lines sent and received, never body data; FTP passwords and HTTP credentials are
// masked. The trace is produced while CURLOPT_VERBOSE is 1.
void TraceToRunLog(const CurlLibrary* lib, CURL* curl);

// One line on the ended transfer of `curl`: the library's result text, the server's last status
// (HTTP status or FTP reply), the bytes received of those announced, and the time taken.
void LogTransferResult(const CurlLibrary* lib, CURL* curl, CURLcode result);

} // namespace heyu
