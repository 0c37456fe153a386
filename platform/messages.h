// Window handles and window messages over Qt events.
//
// A handle is an id in a process-wide table of live message targets. Any thread may post or send
// to a handle; a handle whose target is gone is ignored (post does nothing, send returns 0), so a
// worker never holds a pointer to a window and can outlive it safely.
#pragma once

#include "platform/sanitizer_handoff.h"

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <memory>

namespace heyu {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The message numbers the parts of the installer exchange. All are valid Qt user event types.
enum : int {
    WM_USER = 0x400,
    WM_TRAY_NOTIFY = WM_USER + 1,  // 1025
    WM_HIDE_TO_TRAY = WM_USER + 2, // 1026
    WM_CURL_MISSING = WM_USER + 3, // 1027: posted; no libcurl could be loaded
    WM_SHOW_PAGE = WM_USER + 100,  // 1124
    WM_LAUNCH_PRODUCT = 1513,
    WM_CLRBUTTON_CLICKED = 0x614, // 1556
    WM_DOWNLOAD_PROGRESS = 0x754, // 1876
    WM_INSTALL_STATE = 0x75A,     // 1882
    WM_INSTALL_STATUS = 0x75B,    // 1883: posted; what the run is doing while no progress shows
};

// Mouse messages carried in WM_TRAY_NOTIFY's lParam.
enum : int { WM_LBUTTONDOWN = 0x201 };

// Opaque id of a live message target. The value-initialised handle, WindowHandle{}, names no
// target; a registered one is never that.
enum class WindowHandle : std::uint64_t {};

// The Qt event that carries one window message. Its type is the message number.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(int message, WPARAM wParam, LPARAM lParam);
    ~WindowMessageEvent() override;

    // Each reader first takes the event over from the thread that posted it (see HandOffAcquire).
    int message() const {
        HandOffAcquire(this);
        return static_cast<int>(type());
    }
    WPARAM wParam() const {
        HandOffAcquire(this);
        return m_wParam;
    }
    LPARAM lParam() const {
        HandOffAcquire(this);
        return m_lParam;
    }

    // The handler stores its result here; a send returns it to the sender.
    void setResult(LRESULT result) { m_result = result; }
    LRESULT result() const { return m_result; }

    // For a send from another thread: where the result goes and whom to wake when done. The sender
    // is woken also when the event is discarded undelivered (its target died), with result 0.
    struct Reply;
    void setReply(std::shared_ptr<Reply> reply) { m_reply = std::move(reply); }

private:
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
    std::shared_ptr<Reply> m_reply;
};

// Registers `target` (which lives on its own thread and handles WindowMessageEvent in event())
// and returns its new handle. The caller must unregister it before the target is destroyed;
// MessageTargetRegistration does that for a member-owned registration.
WindowHandle RegisterMessageTarget(QObject* target);
void UnregisterMessageTarget(WindowHandle handle);

// True while the handle names a registered target.
bool IsWindow(WindowHandle handle);

// Queues the message for the target's thread and returns at once. Returns false when the handle
// names no target.
bool PostMessage(WindowHandle handle, int message, WPARAM wParam, LPARAM lParam);

// Delivers the message and returns the handler's result. On the target's own thread the handler
// runs directly; from any other thread the caller blocks until the target's thread has handled
// it. A dead handle, or a target destroyed before it handled the message, gives 0.
LRESULT SendMessage(WindowHandle handle, int message, WPARAM wParam, LPARAM lParam);

// The same for a message whose two values are numbers (counts, enum values) rather than handles
// or pointers: senders outside the window's edge pass them as they are.
inline bool PostValues(WindowHandle handle, int message, qint64 first, qint64 second) {
    return PostMessage(handle, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
}
inline LRESULT SendValues(WindowHandle handle, int message, qint64 first, qint64 second) {
    return SendMessage(handle, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
}

// Owns one registration: registers in its constructor, unregisters in reset() or its destructor.
// Call reset() first thing in the owner's destructor, so no message arrives half-way through it.
class MessageTargetRegistration {
public:
    explicit MessageTargetRegistration(QObject* target) : m_handle(RegisterMessageTarget(target)) {}
    ~MessageTargetRegistration() { reset(); }
    MessageTargetRegistration(const MessageTargetRegistration&) = delete;
    MessageTargetRegistration& operator=(const MessageTargetRegistration&) = delete;

    WindowHandle handle() const { return m_handle; }
    void reset() {
        if (m_handle != WindowHandle{}) {
            UnregisterMessageTarget(m_handle);
            m_handle = WindowHandle{};
        }
    }

private:
    WindowHandle m_handle;
};

} // namespace heyu
