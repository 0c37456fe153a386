// The CJK font compiled into the program, for desktops where no installed font can draw the
// window's Chinese texts.
#pragma once

#include <QString>

namespace heyu {

// Adds the compiled-in font to the application's fonts when no installed font covers every
// character of the program's texts, and lets it stand in for "宋体", the captions' family; the
// default font of the message boxes and the edit falls back to it for the characters it lacks.
// Needs the application object. Runs once; later calls change nothing.
void UseEmbeddedCjkFontWhereNeeded();

// The family added by UseEmbeddedCjkFontWhereNeeded, or an empty string when an installed font
// covers the texts (or the compiled-in font could not be loaded).
QString EmbeddedCjkFamily();

// The characters outside ASCII that the program's texts use, as collected from its sources when
// the font was cut.
QString ProgramTextCharacters();

} // namespace heyu
