#include "install/sodium_init.h"

#include <sodium.h>

namespace heyu {

bool SodiumReady() {
    // sodium_init picks the fastest implementations for this processor; it may be called again and
    // from several threads, and returns 1 when it had already run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace heyu
