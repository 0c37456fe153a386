// Paths of the running program and folder creation.
#pragma once

#include <QString>

namespace heyu {

// The full path of the running executable (/proc/self/exe resolved), or the path set with
// SetExecutablePathForTesting.
QString GetModuleFileName();

// Tests run the installer's logic inside a test binary; this makes it believe it was started
// from `path` (an empty path restores the real one).
void SetExecutablePathForTesting(const QString& path);

// Creates every missing directory of `path` up to its last '/', like the Windows call of that
// name (text after the last '/' is not a directory). Returns false when one cannot be created or
// an existing component is no directory.
bool MakeSureDirectoryPathExists(const QString& path);

// Narrow text for the operating system's file calls: UTF-8.
QByteArray ToNativePath(const QString& path);

} // namespace heyu
