// The skin pictures compiled into the executable, written out to the private temporary folder.
#pragma once

#include "platform/text.h"

#include <QString>

#include <functional>

namespace heyu {

// Writes PNG resource `id` to <temp folder><fileName> (truncating what is there, never following a
// link) and returns that path, also when writing failed; then the error message
// "error : %d path: %s " (errno, temp folder) is shown once through the error reporter.
QString ExtractSkinImage(int id, LPCWSTR fileName);

// Where the error message goes: a modal message box by default. Tests replace it so that no test
// ever blocks on a box. Returns the previous reporter.
using SkinErrorReporter = std::function<void(const QString& message)>;
SkinErrorReporter SetSkinErrorReporter(SkinErrorReporter reporter);

} // namespace heyu
