#include "engine/manifest.h"

#include "platform/ini.h"

namespace heyu {

std::vector<MirrorEntry> ReadManifest(const QString& path) {
    const IniFile ini = IniFile::load(path);
    const QString md5 =
        ProfileString(ini, QStringLiteral("MD5"), QStringLiteral("Md5"), QString(), kManifestMd5Capacity);
    std::vector<MirrorEntry> entries;
    for (int i = 0;; ++i) {
        QString url =
            ProfileString(ini, QStringLiteral("DLurl"), QString::number(i), QString(), kManifestUrlCapacity);
        if (url.isEmpty())
            break;
        entries.push_back(MirrorEntry{-1, std::move(url), md5});
    }
    return entries;
}

} // namespace heyu
