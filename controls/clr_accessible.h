// What assistive technology (screen readers, over AT-SPI) is told about the skinned controls:
// image buttons are push buttons named by their caption, text labels are static text that
// follows its caption, and the image progress bar is a progress bar with a value.
#pragma once

#include <QAccessible>

class QWidget;

namespace heyu {

// Teaches Qt's accessibility layer the skinned controls. Safe to call any number of times; the
// controls call it themselves.
void InstallClrAccessibility();

// Gives a widget of ours that is no standard control its role, e.g. the skinned main window a
// window's rather than an anonymous container's. Call before the widget is first queried.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// Tells assistive technology that a progress control's value changed.
void NotifyAccessibleValue(QWidget* progress, int value);

} // namespace heyu
