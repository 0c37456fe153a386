// Ending the program's one modal loop from anywhere on the UI thread, as a posted quit message does.
// Header only, so every page can post it. Tests replace the poster so that a quit never stops the
// test's own event loops.
#pragma once

#include "platform/service_slot.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace heyu {

using QuitPosterSlot = ServiceSlot<void(int exitCode)>;
using QuitPoster = QuitPosterSlot::Function;

// Queues the quit: the loop ends once the handler that posted it has returned, like WM_QUIT.
inline QuitPosterSlot& QuitPosterService() {
    static QuitPosterSlot slot([](int exitCode) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    });
    return slot;
}

// Replaces how the quit is posted (empty: the real one). Returns the previous poster.
inline QuitPoster SetQuitPoster(QuitPoster poster) {
    return QuitPosterService().replace(std::move(poster));
}

inline void PostQuitMessage(int exitCode) {
    QuitPosterService()(exitCode);
}

} // namespace heyu
