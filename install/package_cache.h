// The partial package in the user's own cache folder (platform/cache_folder.h) and the small file
// beside it that says which package it is part of. Both are written so that a run ended at any
// moment leaves either a partial the next run can continue or nothing it would use: the record is
// replaced atomically and always before the bytes it vouches for.
#pragma once

#include "engine/resumable_transfer.h"
#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>

namespace heyu {

// What a partial file is part of.
struct PackageIdentity {
    QString url;
    QString md5;     // the manifest's digest text, empty when none
    QString sha256;  // the signed statement's, empty when unsigned
    QString size;    // the signed statement's, empty when unsigned
    QByteArray etag; // the validators of the answer that gave the first bytes
    QByteArray lastModified;
};

class PackageCache {
public:
    // The cache folder is made or checked here; valid() tells whether there is one.
    explicit PackageCache(const QString& packageName);

    bool valid() const { return !m_folder.isEmpty(); }
    QString packagePath() const { return m_folder + m_name; }

    // The partial file for `want`, open for reading and writing: the one already there when its
    // record names the same package (signed: the same SHA-256 and size; otherwise the same URL and
    // digest) and it is a regular file of ours, with `state` set to continue it; else a new empty
    // file created beside it with O_EXCL, which takes the package's name only once record() is
    // called for it (when its first bytes arrive), so a source that delivers nothing leaves the
    // partial of an earlier one for the next run. Never follows a link.
    UniqueFd open(const PackageIdentity& want, TransferState& state);

    // Replaces the record with `id` (a new file renamed over the old one), after giving a new file
    // from open() the package's name.
    bool record(const PackageIdentity& id);

    // Removes the partial file and its record.
    void discard();

private:
    QString recordPath() const { return m_folder + m_name + QStringLiteral(".id"); }
    QString newPath() const { return m_folder + m_name + QStringLiteral(".new"); }

    QString m_folder;
    QString m_name;
    bool m_newFile = false; // open() made a new file that has not yet taken the package's name
};

} // namespace heyu
