// The skin pictures compiled into the executable, written out to the private temporary folder.
#pragma once

#include "platform/service_slot.h"

#include <QString>

namespace heyu {

// Writes PNG resource `id` to <temp folder><fileName> (truncating what is there, never following a
// link; a regular file that holds the picture already is left as it is) and returns that path,
// also when writing failed; then the error message
// "error : %d path: %s " (errno, temp folder) is shown once through the error reporter.
// The picture with twice the pixels goes beside it, under HighResolutionSkinPath of that path;
// for an id without one that file is left empty, so no earlier picture stays under its name.
QString ExtractSkinImage(int id, const QString& fileName);

// Where the picture for device pixel ratio 2 of the skin file `path` lies: "@2x" put before the
// extension of the file name ("heyu_title.png" -> "heyu_title@2x.png"), or appended to a name
// without one.
QString HighResolutionSkinPath(const QString& path);

// Where the error message goes: a modal message box unless replaced. Tests replace it so that no
// test ever blocks on a box; an empty reporter brings the box back. Returns the previous reporter.
using SkinErrorReporter = ServiceSlot<void(const QString& message)>::Function;
SkinErrorReporter SetSkinErrorReporter(SkinErrorReporter reporter);

} // namespace heyu
