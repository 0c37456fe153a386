// The outcome of this run of the installer in a few plain words, kept until the process ends, so
// that the run log's last line says how the run went and why, whoever decided it (the worker's
// final state, the user's close).
#pragma once

#include <QString>

namespace heyu {

// Replaces the outcome noted so far, unless the user has decided the run's outcome. Safe from any
// thread.
void NoteRunOutcome(const QString& outcome);

// The outcome the user decided (a quit confirmed while the run goes on). It stands against what the
// worker, still busy until the process ends, notes afterwards.
void NoteUserOutcome(const QString& outcome);

// A run starts: what the user decided about an earlier one no longer stands.
void NoteRunStarted();

// The last outcome noted; before any, that no installation was started.
QString RunOutcome();

} // namespace heyu
