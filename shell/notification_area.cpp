/*
 * Answers tray questions through replaceable functions kept in one process-wide slot, falling back
 * to QSystemTrayIcon for whichever member is empty.
 */
#include "shell/notification_area.h"

#include <QSystemTrayIcon>

#include <utility>

namespace heyu {

namespace {
NotificationArea& Slot() {
    static NotificationArea area;
    return area;
}
} // namespace

// The whole pair is swapped, so a replacement that sets only `isAvailable` also puts the real
// `showMessage` back.
NotificationArea SetNotificationArea(NotificationArea area) {
    return std::exchange(Slot(), std::move(area));
}

bool IsNotificationAreaAvailable() {
    if (const auto& isAvailable = Slot().isAvailable)
        return isAvailable();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ShowTrayMessage(QSystemTrayIcon& icon, const QString& title, const QString& text) {
    if (const auto& show = Slot().showMessage)
        return show(icon, title, text);
    icon.showMessage(title, text, QSystemTrayIcon::Information);
}

} // namespace heyu
