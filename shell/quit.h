// Ending the program's one modal loop from anywhere on the UI thread, as a posted quit message does.
// Header only, so every page can post it. Tests replace the poster so that a quit never stops the
// test's own event loops.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace heyu {

using QuitPoster = std::function<void(int exitCode)>;

inline QuitPoster& QuitPosterSlot() {
    static QuitPoster poster;
    return poster;
}

// Replaces how the quit is posted (empty: the real one). Returns the previous poster.
inline QuitPoster SetQuitPoster(QuitPoster poster) {
    return std::exchange(QuitPosterSlot(), std::move(poster));
}

// Queues the quit: the loop ends once the handler that posted it has returned, like WM_QUIT.
inline void PostQuitMessage(int exitCode) {
    if (const QuitPoster& poster = QuitPosterSlot()) {
        poster(exitCode);
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace heyu
