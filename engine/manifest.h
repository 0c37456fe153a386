// The mirror manifest: an INI text whose [DLurl] section numbers the package's mirror URLs from
// "0" and whose [MD5] section holds the package's expected MD5 text under "Md5".
#pragma once

#include "engine/mirror.h"

#include <QString>

#include <vector>

namespace heyu {

// At most 511 characters of a mirror URL and 1023 of the MD5 text are used, like the fixed
// buffers they were read into.
inline constexpr int kManifestUrlCapacity = 512;
inline constexpr int kManifestMd5Capacity = 1024;
// Each value of [Sign] is read up to 1023 characters; the longest valid one has 88.
inline constexpr int kManifestSignCapacity = 1024;

// The mirrors of the manifest file at `path` in manifest order: keys "0", "1", ... of [DLurl] up
// to the first missing or empty one, each with the one shared [MD5] Md5 value, the one shared
// [Sign] section and latency -1. A missing or unreadable file lists none; so does anything but a
// regular file, and a link in the private temp folder.
std::vector<MirrorEntry> ReadManifest(const QString& path);

} // namespace heyu
