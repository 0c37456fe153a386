#include "platform/messages.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace heyu {

// What a sender on another thread waits on. The event fills it when it is destroyed, whether it
// was handled (result of the handler) or discarded undelivered (result 0).
struct WindowMessageEvent::Reply {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;
};

WindowMessageEvent::WindowMessageEvent(int message, WPARAM wParam, LPARAM lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam) {}

WindowMessageEvent::~WindowMessageEvent() {
    HandOffAcquire(this); // also when the event is discarded unread
    if (m_reply) {
        {
            std::lock_guard lock(m_reply->mutex);
            m_reply->result = m_result;
            m_reply->finished = true;
        }
        // The sender reads the reply after waking under the same mutex; the thread sanitizer has
        // been seen to miss that order when the destructor runs from Qt's event dispatch, so the
        // hand-off is stated to it as the event's own is.
        HandOffRelease(m_reply.get());
        m_reply->done.notify_all();
    }
}

namespace {

// The process-wide table of live targets. Handles are never reused (64-bit counter). A target is
// alive while its entry exists: it is unregistered (under the mutex) before it is destroyed, so
// anything done under the mutex with a looked-up pointer is safe.
struct Table {
    std::mutex mutex;
    std::unordered_map<WindowHandle, QObject*> targets;
    std::uint64_t next = 1;
};

Table& table() {
    // Never destroyed: workers may still post while the process ends.
    static Table* t = new Table;
    return *t;
}

} // namespace

WindowHandle RegisterMessageTarget(QObject* target) {
    if (!target)
        return WindowHandle{};
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const WindowHandle handle{t.next++};
    t.targets.emplace(handle, target);
    return handle;
}

void UnregisterMessageTarget(WindowHandle handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.targets.erase(handle);
}

bool IsWindow(WindowHandle handle) {
    if (handle == WindowHandle{})
        return false;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.targets.count(handle) != 0;
}

bool PostMessage(WindowHandle handle, int message, WPARAM wParam, LPARAM lParam) {
    if (handle == WindowHandle{})
        return false;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const auto it = t.targets.find(handle);
    if (it == t.targets.end())
        return false;
    auto* event = new WindowMessageEvent(message, wParam, lParam); // Qt's queue takes it over
    HandOffRelease(event);
    QCoreApplication::postEvent(it->second, event);
    return true;
}

LRESULT SendMessage(WindowHandle handle, int message, WPARAM wParam, LPARAM lParam) {
    if (handle == WindowHandle{})
        return 0;
    Table& t = table();
    std::unique_lock lock(t.mutex);
    const auto it = t.targets.find(handle);
    if (it == t.targets.end())
        return 0;
    QObject* target = it->second;

    if (target->thread() == QThread::currentThread()) {
        // Same thread: direct dispatch. Only this thread could destroy the target, and it is busy
        // here, so the pointer stays valid once the mutex is released (handlers may post or send
        // themselves).
        lock.unlock();
        WindowMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(target, &event);
        return event.result();
    }

    // Another thread: queue the message into the target's thread and wait for the event to be
    // handled or discarded (a target destroyed first discards its pending events, which wakes us
    // with 0). Like SendMessageW, this does not process other work while it waits, so two threads
    // sending to each other at once would deadlock: the installer never does that.
    auto reply = std::make_shared<WindowMessageEvent::Reply>();
    auto* event = new WindowMessageEvent(message, wParam, lParam);
    event->setReply(reply);
    HandOffRelease(event);
    QCoreApplication::postEvent(target, event);
    lock.unlock();

    std::unique_lock wait(reply->mutex);
    reply->done.wait(wait, [&] { return reply->finished; });
    HandOffAcquire(reply.get());
    return reply->result;
}

} // namespace heyu
