// The shell tests start the process as heyu-setup does, before the test entry makes the
// application object.
#include "shell/app_start.h"

namespace {

const bool kPrepared = (heyu::PrepareApplicationStart(), true);

} // namespace
