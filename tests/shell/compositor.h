// The Wayland compositor the window tests run under once more (a headless sway, started by
// tests/support/on_sway.sh): where it shows the window, its commands, and a pointer through it.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace heyu::test {

// Whether this process is a Wayland client of a sway compositor it can send commands to.
bool OnSway();

// Whether the window system tells a window that it is minimised (xdg-shell has no such state).
bool MinimisedStateKnown();

struct PlacedWindow {
    QRect content; // the window's own surface, in output layout pixels
    bool floating = false;
    bool visible = false;
};

// This process's window titled `title` as the compositor has it; empty when the compositor has not
// shown it within 5 s (a window appears there a moment after it is exposed).
std::optional<PlacedWindow> PlacedByCompositor(const QString& title);

// The area of the outputs (layout pixels).
QRect OutputLayout();

// What the compositor shows of `area` (layout pixels), in the output's own pixels (twice the size
// on an output of scale 2); a null image when it cannot be had.
QImage CompositorShot(const QRect& area);

// Runs a compositor command (as swaymsg takes it); whether every part of it succeeded.
bool CompositorCommand(const QString& command);

// Plays pointer steps ("move x y", "press", "release", "click", "wait ms") through a virtual pointer
// on the compositor's seat, handling this process's events meanwhile, as a person's mouse would.
// False when the pointer could not be played.
bool PlayPointer(const QStringList& steps);

} // namespace heyu::test
