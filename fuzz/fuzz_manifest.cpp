// Writes any bytes as a mirror manifest file and reads its mirror entries. The file lives in one
// private folder made for the process (under $TMPDIR or /tmp) under a fixed name, is removed after
// every input and the folder at exit, so nothing is written elsewhere and nothing piles up.
#include "engine/manifest.h"
#include "platform/ini.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

const QTemporaryDir& Folder() {
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz_manifest-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz_manifest: no temporary folder\n");
        std::abort();
    }
    return dir;
}

bool WriteWhole(const QByteArray& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            ok = false;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = Folder().filePath(QStringLiteral("dlheyu.txt"));
    const QByteArray nativePath = QFile::encodeName(path);
    if (!WriteWhole(nativePath, data, size)) {
        std::fprintf(stderr, "fuzz_manifest: cannot write %s\n", nativePath.constData());
        std::abort();
    }
    const std::vector<heyu::MirrorEntry> entries = heyu::ReadManifest(path);
    ::unlink(nativePath.constData());

    // The same bytes parsed in memory name the same mirrors, and the list ends at the first gap.
    const heyu::IniFile ini =
        heyu::IniFile::parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString md5 = heyu::ProfileString(ini, QStringLiteral("MD5"), QStringLiteral("Md5"), QString(),
                                            heyu::kManifestMd5Capacity);
    Check(md5.size() <= heyu::kManifestMd5Capacity - 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const heyu::MirrorEntry& e = entries[i];
        Check(!e.url.isEmpty() && e.url.size() <= heyu::kManifestUrlCapacity - 1);
        Check(e.md5 == md5 && e.latency == -1);
        Check(e.url == heyu::ProfileString(ini, QStringLiteral("DLurl"), QString::number(i), QString(),
                                           heyu::kManifestUrlCapacity));
    }
    // The list ends at the first gap, at a URL holding a control character, or at the cap.
    Check(entries.size() <= static_cast<std::size_t>(heyu::kManifestMirrorCap));
    if (entries.size() < static_cast<std::size_t>(heyu::kManifestMirrorCap)) {
        const QString next =
            heyu::ProfileString(ini, QStringLiteral("DLurl"), QString::number(entries.size()), QString(),
                                heyu::kManifestUrlCapacity);
        Check(next.isEmpty() || std::any_of(next.cbegin(), next.cend(),
                                            [](QChar c) { return c.category() == QChar::Other_Control; }));
    }
    return 0;
}
