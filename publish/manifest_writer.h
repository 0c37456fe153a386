// The manifest the installer reads (dlheyu.txt), written the only way every installer reads it:
// CRLF lines, [DLurl] keys "0", "1", ... without gaps, [MD5] Md5 with 32 lowercase hex digits,
// and, when signed, a [Sign] section that installers without publisher keys never look at.
#pragma once

#include "engine/package_statement.h"
#include "publish/secret_key.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace heyu::publish {

// What a publisher states about a package file.
struct PackageDigests {
    std::int64_t size = 0;
    QString md5;    // 32 lowercase hex digits
    QString sha256; // 64 lowercase hex digits
};

// Reads the file at `path` once, in blocks; nothing (and `error` set) when it cannot be read.
std::optional<PackageDigests> DigestPackageFile(const QString& path, QString* error);

// The statement of a package in the second form: this product, release `serial`, valid until
// `expires` (Unix seconds), signed with `key`.
PackageStatement SignPackage(const PackageDigests& package, std::int64_t expires, std::int64_t serial,
                             const SecretKey& key);

// The same in the first form (no product, no serial), which installers built to accept it
// verify while a site moves over.
PackageStatement SignPackageFirstForm(const PackageDigests& package, std::int64_t expires,
                                      const SecretKey& key);

// The manifest's bytes. The URLs must have passed UrlRefusal.
QByteArray ManifestText(const QStringList& urls, const QString& md5,
                        const std::optional<PackageStatement>& sign);

} // namespace heyu::publish
