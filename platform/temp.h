// The private per-user temporary folder and the temporary files in it.
#pragma once

#include <QString>

namespace heyu {

// The folder named by the environment variable `name`, ending with '/', when it is an absolute
// path to a directory of ours, not a link, that group and others have no access to; otherwise
// an empty string.
QString PrivateFolderFromEnv(const char* name);

// The temporary folder, ending with '/': $TMPDIR, else $XDG_RUNTIME_DIR, the first that passes
// PrivateFolderFromEnv; otherwise /tmp/heyu-<uid>/, created with mode 0700 and checked to be a
// directory of ours, not a link, and not open to others. Returns an empty string when no such
// folder can be had.
QString GetTempPath();

// Creates a new empty file <dir>/<prefix>XXXXXX.tmp (XXXXXX chosen at random, O_EXCL, mode 0600)
// and returns its full path, or an empty string on failure. `dir` must end with '/'.
QString GetTempFileName(const QString& dir, const QString& prefix);

// Whether `path` lies inside the private temporary folder (files there are opened with O_NOFOLLOW).
bool IsInTempPath(const QString& path);

namespace detail {
// The fallback of GetTempPath with an injectable base folder (normally "/tmp"): <base>/heyu-<uid>/,
// created 0700 when missing, refused when it is no directory, a link, or not ours, and its mode set
// to 0700 when it is ours but open to others. Empty on refusal. Exposed for tests.
QString PrivateTempFolderUnder(const QString& base);
} // namespace detail

} // namespace heyu
