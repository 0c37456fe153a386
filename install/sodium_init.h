// libsodium's one-time set-up, done on first use from any thread.
#pragma once

namespace heyu {

// True once sodium_init has succeeded; every use of libsodium asks first.
bool SodiumReady();

} // namespace heyu
