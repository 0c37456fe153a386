/*
 * Fills the engine's server settings from the two compiled-in host names and keeps the one
 * instance the process shares.
 */
#include "engine/settings.h"

namespace heyu {

ServerSettings DefaultServerSettings() {
    const QString update = QStringLiteral(HEYU_UPDATE_HOST);
    const QString download = QStringLiteral(HEYU_DOWNLOAD_HOST);
    ServerSettings s;
    s.manifestUrl = QStringLiteral("ftp://%1:888/Skin/dlheyu.txt").arg(update);
    s.defaultPackageUrl = QStringLiteral("http://%1/heyu_setup.exe").arg(download);
    s.connectTimeoutMs = 21000;
    s.downloadConnectTimeoutS = 100;
    s.downloadStallTimeoutS = 100;
    return s;
}

// Built on the first call; writing through the reference changes what later readers see.
ServerSettings& Settings() {
    static ServerSettings settings = DefaultServerSettings();
    return settings;
}

} // namespace heyu
