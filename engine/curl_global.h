// libcurl's global set-up, done once per process before the first easy handle is made.
#pragma once

namespace heyu {

// Runs curl_global_init once; later calls (from any thread) return at once. Never torn down.
void EnsureCurlGlobalInit();

} // namespace heyu
