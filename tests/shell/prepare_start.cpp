// The shell tests start the process as heyu-setup does, before the test entry makes the
// application object, and take the banner module from the build tree.
#include "shell/app_start.h"
#include "shell/banner_loader.h"

namespace {

const bool kPrepared = (heyu::PrepareApplicationStart(),
                        heyu::SetBannerModulePath(QStringLiteral(HEYU_BANNER_MODULE_BUILD_PATH)), true);

} // namespace
