// The outcome of this run of the installer in a few plain words, kept until the process ends, so
// that the run log's last line says how the run went and why, whoever decided it (the worker's
// final state, the user's close).
#pragma once

#include <QString>

namespace heyu {

// Replaces the outcome noted so far. Safe from any thread.
void NoteRunOutcome(const QString& outcome);

// The last outcome noted; before any, that no installation was started.
QString RunOutcome();

} // namespace heyu
