// The mirror manifest: an INI text whose [DLurl] section numbers the package's mirror URLs from
// "0" and whose [MD5] section holds the package's expected MD5 text under "Md5".
#pragma once

#include "engine/mirror.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace heyu {

// At most 511 characters of a mirror URL and 1023 of the MD5 text are used, like the fixed
// buffers they were read into.
inline constexpr int kManifestUrlCapacity = 512;
inline constexpr int kManifestMd5Capacity = 1024;
// Each value of [Sign] is read up to 1023 characters; the longest valid one has 88.
inline constexpr int kManifestSignCapacity = 1024;

// A manifest is some tens of bytes per mirror. Whatever a file holds beyond its first MiB is not
// read, and no more than the first 64 mirrors are listed: a manifest of the sender's choice can
// neither fill memory nor turn the installer into a scanner of millions of connect targets.
inline constexpr qint64 kManifestSizeCap = qint64{1} << 20;
inline constexpr int kManifestMirrorCap = 64;

// The mirrors of the manifest file at `path` in manifest order: keys "0", "1", ... of [DLurl] up
// to the first missing or empty one, or one holding a control character (a URL that would carry
// terminal escapes or header breaks wherever it is shown or sent), at most kManifestMirrorCap of
// them, each with the one shared [MD5] Md5 value, the one shared [Sign] section and latency -1.
// Only the first kManifestSizeCap bytes of the file are read. A missing or unreadable file lists
// none; so does anything but a regular file, and a link in the private temp folder.
std::vector<MirrorEntry> ReadManifest(const QString& path);

} // namespace heyu
