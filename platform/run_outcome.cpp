/*
 * Holds one outcome text and a flag under a mutex; once the user's decision sets the flag, worker
 * notes are dropped until a new run clears it.
 */
#include "platform/run_outcome.h"

#include <mutex>

namespace heyu {

namespace {

struct Noted {
    std::mutex mutex;
    QString outcome = QStringLiteral("nothing installed, no installation was started");
    bool decidedByUser = false;
};

Noted& Slot() {
    static auto* noted = new Noted; // never destroyed: the worker may still note after main
    return *noted;
}

} // namespace

void NoteRunOutcome(const QString& outcome) {
    Noted& noted = Slot();
    std::lock_guard<std::mutex> lock(noted.mutex);
    if (!noted.decidedByUser)
        noted.outcome = outcome;
}

void NoteUserOutcome(const QString& outcome) {
    Noted& noted = Slot();
    std::lock_guard<std::mutex> lock(noted.mutex);
    noted.outcome = outcome;
    noted.decidedByUser = true;
}

// Clears only the flag: the earlier text remains readable until the next note replaces it.
void NoteRunStarted() {
    Noted& noted = Slot();
    std::lock_guard<std::mutex> lock(noted.mutex);
    noted.decidedByUser = false;
}

// Returns a copy made under the lock.
QString RunOutcome() {
    Noted& noted = Slot();
    std::lock_guard<std::mutex> lock(noted.mutex);
    return noted.outcome;
}

} // namespace heyu
