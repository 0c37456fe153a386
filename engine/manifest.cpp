#include "engine/manifest.h"

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/run_log.h"
#include "platform/temp.h"
#include "platform/unique_fd.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace heyu {

namespace {

// The bytes of a manifest copy. In the private temp folder a link is never followed, and only a
// regular file is read anywhere: a name replaced by a link, a FIFO or a device gives nothing,
// rather than a manifest of someone else's choosing, a read that never ends or one that blocks.
QByteArray ReadManifestBytes(const QString& path) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (IsInTempPath(path))
        flags |= O_NOFOLLOW;
    const UniqueFd fd(::open(ToNativePath(path).constData(), flags));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly))
        return {};
    return file.read(kManifestSizeCap);
}

bool HoldsControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

std::vector<MirrorEntry> ReadManifest(const QString& path) {
    const IniFile ini = IniFile::parse(ReadManifestBytes(path));
    const QString md5 =
        ProfileString(ini, QStringLiteral("MD5"), QStringLiteral("Md5"), QString(), kManifestMd5Capacity);
    const auto sign = [&](const char* key) {
        return ProfileString(ini, QStringLiteral("Sign"), QString::fromLatin1(key), QString(),
                             kManifestSignCapacity);
    };
    const PackageStatement statement{sign("Sha256"),  sign("Size"),    sign("Expires"), sign("Signature"),
                                     sign("Version"), sign("Product"), sign("Serial")};
    std::vector<MirrorEntry> entries;
    for (int i = 0; i < kManifestMirrorCap; ++i) {
        QString url =
            ProfileString(ini, QStringLiteral("DLurl"), QString::number(i), QString(), kManifestUrlCapacity);
        if (url.isEmpty())
            break;
        if (HoldsControlCharacter(url)) {
            RunLog(QStringLiteral("manifest [DLurl] %1 holds a control character: the list ends before it")
                       .arg(i));
            break;
        }
        entries.push_back(MirrorEntry{-1, std::move(url), md5, statement});
    }
    return entries;
}

} // namespace heyu
