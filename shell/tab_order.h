// Keyboard focus in the installer's window: Tab walks the controls that take the focus in reading
// order (line by line from the top, left to right in a line), wrapping at the ends, and never
// enters the banner, which is a picture to look at. The order follows from where the controls are,
// so pages shown and hidden need no bookkeeping.
#pragma once

#include <vector>

class QWidget;

namespace heyu {

// The visible, enabled widgets of `window` that take the focus by Tab, in reading order, leaving
// out `outside` and everything in it. Widgets whose heights overlap share a line.
std::vector<QWidget*> TabRing(QWidget* window, const QWidget* outside);

// Moves the focus of `window` to the next (or previous) widget of its ring. Returns false when the
// ring is empty.
bool MoveTabFocus(QWidget* window, const QWidget* outside, bool next);

} // namespace heyu
