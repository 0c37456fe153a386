// The CJK font compiled into the program: it draws the window's own texts on every desktop. It is
// cut from a face many desktops have (shell/README.md), so the window looks the same with or
// without it, but it spares opening that face's 26 MB collection: less memory and a faster start.
#pragma once

#include <QString>

namespace heyu {

// Adds the compiled-in font to the application's fonts and lets it stand in for "宋体", the
// captions' and dialogs' family, ahead of the desktop's other CJK faces (a real "宋体" still comes
// first); the default font of the message boxes falls back to it for the characters it lacks.
// Needs the application object. Runs once; later calls change nothing.
void UseEmbeddedCjkFont();

// The family added by UseEmbeddedCjkFont, or an empty string when the compiled-in font could not
// be loaded.
QString EmbeddedCjkFamily();

// The characters outside ASCII that the program's texts use, as collected from its sources when
// the font was cut.
QString ProgramTextCharacters();

} // namespace heyu
