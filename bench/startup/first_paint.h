// Times the first picture of a window: an application-wide event filter that notes when the
// watched widget is painted and, once the paint pass that painted it has returned (the whole window
// painted and flushed), prints "FIRST-PAINT <CLOCK_MONOTONIC ns>" and ends the process at once.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace bench {

inline long long MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class FirstPaintProbe : public QObject {
public:
    // `isWatched` names the widget whose first paint counts.
    explicit FirstPaintProbe(std::function<bool(QObject*)> isWatched) : m_isWatched(std::move(isWatched)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Paint:
            if (!m_painted && m_isWatched(watched))
                m_painted = true;
            return false;
        case QEvent::Expose:
        case QEvent::UpdateRequest: {
            // A paint pass: deliver it here, then look at what it painted.
            if (m_inPass)
                return false;
            m_inPass = true;
            watched->event(event);
            m_inPass = false;
            if (m_painted) {
                std::printf("FIRST-PAINT %lld\n", MonotonicNs());
                std::fflush(stdout);
                ::_exit(0);
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::function<bool(QObject*)> m_isWatched;
    bool m_painted = false;
    bool m_inPass = false;
};

} // namespace bench
