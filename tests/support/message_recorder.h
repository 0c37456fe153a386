// A headless message target: records every window message it receives, in order, from any thread.
#pragma once

#include "platform/messages.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

namespace heyu::test {

struct RecordedMessage {
    int message;
    WPARAM wParam;
    LPARAM lParam;
};

class MessageRecorder : public QObject {
public:
    MessageRecorder();
    ~MessageRecorder() override;

    WindowHandle handle() const { return m_registration.handle(); }
    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedMessage> messagesOf(int message) const;

    // Called on this object's thread for every message; its result is returned to a sender.
    std::function<LRESULT(const RecordedMessage&)> onMessage;

protected:
    bool event(QEvent* e) override;

private:
    MessageTargetRegistration m_registration;
    mutable std::mutex m_mutex;
    std::vector<RecordedMessage> m_messages;
};

} // namespace heyu::test
