// The default destination of the skin-file error message: a modal message box with an OK button.
#pragma once

#include <QString>

namespace heyu {

// Shows `message` in a modal box (title: the program's file name) and returns when it is closed.
// Without a widget application (no screen to show it on) the message goes to stderr instead.
void ShowSkinErrorBox(const QString& message);

} // namespace heyu
