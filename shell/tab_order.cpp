/*
 * Works out the Tab order from where widgets sit in the window, not from Qt's own focus chain. One
 * function gathers the focusable widgets into lines, top to bottom and left to right; the other
 * rebuilds that ring on each call, so it fits what shows now, and steps one place, wrapping at the
 * ends.
 */
#include "shell/tab_order.h"

#include <QRect>
#include <QWidget>

#include <algorithm>

namespace heyu {

namespace {

bool TakesTabFocus(const QWidget* w, const QWidget* outside) {
    if (!w->isVisible() || !w->isEnabled() || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        return false;
    // A null `outside` excludes nothing; otherwise it drops out with all its descendants.
    return !outside || (w != outside && !outside->isAncestorOf(w));
}

} // namespace

std::vector<QWidget*> TabRing(QWidget* window, const QWidget* outside) {
    struct Item {
        QWidget* widget;
        QRect rect; // in the window's coordinates
    };
    std::vector<Item> items;
    // The search is recursive and can return widgets of child windows, such as menus.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && TakesTabFocus(w, outside))
            items.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.rect.top() < b.rect.top(); });
    // Lines: a widget that begins above the bottom of the line so far belongs to it.
    std::vector<QWidget*> ring;
    for (auto begin = items.begin(); begin != items.end();) {
        int bottom = begin->rect.bottom();
        auto end = begin + 1;
        // The bottom grows as widgets join: spans 10-29, 25-49 and 45-60 form one line, and a top
        // of 61 starts the next. This needs the tops in ascending order.
        for (; end != items.end() && end->rect.top() <= bottom; ++end)
            bottom = std::max(bottom, end->rect.bottom());
        std::stable_sort(begin, end,
                         [](const Item& a, const Item& b) { return a.rect.left() < b.rect.left(); });
        for (auto it = begin; it != end; ++it)
            ring.push_back(it->widget);
        begin = end;
    }
    return ring;
}

// Returns false, leaving the focus alone, when the ring is empty.
bool MoveTabFocus(QWidget* window, const QWidget* outside, bool next) {
    const std::vector<QWidget*> ring = TabRing(window, outside);
    if (ring.empty())
        return false;
    const auto at = std::find(ring.begin(), ring.end(), window->focusWidget());
    QWidget* target = nullptr;
    if (at == ring.end())
        target = next ? ring.front() : ring.back(); // the focus is elsewhere, e.g. on a page now hidden
    else if (next)
        target = at + 1 == ring.end() ? ring.front() : *(at + 1);
    else
        target = at == ring.begin() ? ring.back() : *(at - 1);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace heyu
