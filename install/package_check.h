// The digest of a downloaded package, taken block by block so memory stays flat whatever its size.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace heyu {

class PackageSha256;

// Size of the blocks the package is read in.
inline constexpr std::size_t kPackageReadBlock = 1 << 20;

// The 32 lowercase hex digits of the MD5 of the file at `path`, or nothing when it cannot be
// opened or a read fails part-way (a directory, a vanished file, an I/O error). Every block read is
// also fed to `sha256` when one is given, so a signed package is read once for both digests.
std::optional<std::string> PackageMd5Hex(const QString& path, PackageSha256* sha256 = nullptr);

} // namespace heyu
