// The SHA-256 of the banner module that this build linked. The build writes its definition right
// after it links the module (shell/banner_module_digest.cmake), so it always names the module that
// was built together with the program.
#pragma once

#include <QByteArrayView>

namespace heyu {

// 32 bytes.
QByteArrayView BannerModuleDigest();

} // namespace heyu
