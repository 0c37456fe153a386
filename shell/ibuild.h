// The page interface: the three pages of the main window's lower band implement it, and the page
// host switches them through it. Header only, so a page can live in any library.
#pragma once

#include "platform/messages.h"
#include "platform/text.h"

#include <QVariant>
#include <QWidget>

namespace heyu {

using BOOL = int;

// ShowWindow commands the pages understand.
enum : int { SW_HIDE = 0, SW_SHOW = 5 };

class IBuild {
public:
    virtual ~IBuild() = default;

    // Creates the page's controls as a child of `parent`, places it along the bottom of the
    // parent's client area and shows or hides it as the page requires.
    virtual void BuildPage(QWidget* parent) = 0;

    // Whether the page itself is marked visible. A page stays marked visible while its top-level
    // window is hidden to the tray, so the host never leaves two pages showing behind its back.
    virtual BOOL IsPageVisible() = 0;

    // Shows (SW_SHOW) or hides (SW_HIDE) the page; returns whether it was visible before.
    virtual BOOL ShowPage(int nCmdShow) = 0;

    // Called right after the host has shown the page; `param` lives only during the call.
    virtual void StartPage(LPCWSTR param) { (void)param; }
};

// A window's message handle travels with the widget, so a page finds its host's handle without
// knowing the host's class.
inline void SetWindowHandle(QWidget* widget, HWND handle) {
    widget->setProperty("heyu_hwnd", QVariant::fromValue<quint64>(handle));
}

inline HWND GetWindowHandle(const QWidget* widget) {
    return widget ? widget->property("heyu_hwnd").value<quint64>() : 0;
}

// The handle of the page's host window, 0 when it has none.
inline HWND GetParentHandle(const QWidget* page) {
    return GetWindowHandle(page ? page->parentWidget() : nullptr);
}

// Every page fills the bottom 80 pixels of its parent's client area, one pixel in from the left,
// right and bottom edges.
inline void PlacePage(QWidget* page, const QWidget* parent) {
    const QRect client = parent->rect();
    page->setGeometry(client.left() + 1, client.top() + client.height() - 81, client.width() - 2, 80);
}

// The shared part of ShowPage.
inline BOOL ShowPageWidget(QWidget* page, int nCmdShow) {
    const BOOL wasVisible = !page->isHidden();
    page->setVisible(nCmdShow != SW_HIDE);
    return wasVisible;
}

} // namespace heyu
