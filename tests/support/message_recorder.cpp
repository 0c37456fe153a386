/*
 * Messages arrive as events in event(), which copies them into a list under a mutex; the readers
 * return copies, so another thread can look while more arrive.
 */
#include "message_recorder.h"

namespace heyu::test {

MessageRecorder::MessageRecorder() : m_registration(this) {}

// Ends the registration while the list and mutex still exist; as the first member declared, it
// would otherwise go last.
MessageRecorder::~MessageRecorder() { m_registration.reset(); }

std::vector<RecordedMessage> MessageRecorder::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<RecordedMessage> MessageRecorder::messagesOf(int message) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedMessage> out;
    for (const auto& m : m_messages)
        if (m.message == message)
            out.push_back(m);
    return out;
}

bool MessageRecorder::event(QEvent* e) {
    auto* msg = dynamic_cast<WindowMessageEvent*>(e);
    if (!msg)
        return QObject::event(e);
    const RecordedMessage rec{msg->message(), msg->wParam(), msg->lParam()};
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(rec);
    }
    // The lock is released by now, so onMessage may itself call messages().
    msg->setResult(onMessage ? onMessage(rec) : 0);
    return true;
}

} // namespace heyu::test
