// The desktop's notification area, where the hidden window waits as an icon. Many desktops have
// none (GNOME, many Wayland sessions); there a window hidden into it could never be brought back.
// Tests replace both answers: the offscreen platform has no notification area and shows nothing.
#pragma once

#include <QString>

#include <functional>

class QSystemTrayIcon;

namespace heyu {

struct NotificationArea {
    // Whether the desktop shows tray icons now (empty: QSystemTrayIcon::isSystemTrayAvailable).
    std::function<bool()> isAvailable;
    // Shows a message from `icon` (empty: QSystemTrayIcon::showMessage).
    std::function<void(QSystemTrayIcon& icon, const QString& title, const QString& text)> showMessage;
};

// Replaces the notification area's answers; empty members take the real ones. Returns the previous.
NotificationArea SetNotificationArea(NotificationArea area);

bool IsNotificationAreaAvailable();
void ShowTrayMessage(QSystemTrayIcon& icon, const QString& title, const QString& text);

} // namespace heyu
