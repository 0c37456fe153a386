#include "platform/run_outcome.h"

#include <mutex>

namespace heyu {

namespace {

struct Noted {
    std::mutex mutex;
    QString outcome = QStringLiteral("nothing installed, no installation was started");
};

Noted& Slot() {
    static auto* noted = new Noted; // never destroyed: the worker may still note after main
    return *noted;
}

} // namespace

void NoteRunOutcome(const QString& outcome) {
    Noted& noted = Slot();
    std::lock_guard<std::mutex> lock(noted.mutex);
    noted.outcome = outcome;
}

QString RunOutcome() {
    Noted& noted = Slot();
    std::lock_guard<std::mutex> lock(noted.mutex);
    return noted.outcome;
}

} // namespace heyu
