// The page interface: the three pages of the main window's lower band implement it, and the page
// host switches them through it.
#pragma once

#include "platform/messages.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace heyu {

// What ShowPage does with the page.
enum class ShowCommand { Hide, Show };

class IBuild {
public:
    virtual ~IBuild() = default;

    // Creates the page's controls as a child of `parent`, places it along the bottom of the
    // parent's client area and shows or hides it as the page requires.
    virtual void BuildPage(QWidget* parent) = 0;

    // Whether the page itself is marked visible. A page stays marked visible while its top-level
    // window is hidden to the tray, so the host never leaves two pages showing behind its back.
    virtual bool IsPageVisible() = 0;

    // Shows or hides the page; returns whether it was visible before.
    virtual bool ShowPage(ShowCommand command) = 0;

    // Called right after the host has shown the page, with what the page was asked to start with
    // (the progress page: the installation folder).
    virtual void StartPage(const QString& param) { (void)param; }
};

// A window's message handle travels with the widget, so a page finds its host's handle without
// knowing the host's class.
inline void SetWindowHandle(QWidget* widget, WindowHandle handle) {
    widget->setProperty("heyu_window_handle", QVariant::fromValue(static_cast<quint64>(handle)));
}

inline WindowHandle GetWindowHandle(const QWidget* widget) {
    return WindowHandle{widget ? widget->property("heyu_window_handle").value<quint64>() : 0};
}

// The handle of the page's host window; none when it has no host.
inline WindowHandle GetParentHandle(const QWidget* page) {
    return GetWindowHandle(page ? page->parentWidget() : nullptr);
}

// Every page fills the bottom 80 pixels of its parent's client area, one pixel in from the left,
// right and bottom edges.
inline void PlacePage(QWidget* page, const QWidget* parent) {
    const QRect client = parent->rect();
    page->setGeometry(client.left() + 1, client.top() + client.height() - 81, client.width() - 2, 80);
}

} // namespace heyu
