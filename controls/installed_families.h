// Which of a font's families this desktop can draw with.
#pragma once

#include <QStringList>

namespace heyu {

// Of `wanted`, the families some installed or application font has (under any of its names, as
// fontconfig lists them), each followed by the families that stand in for it (QFont::substitutes).
// Qt draws with the first of these and falls back on the rest; leaving the missing ones out spares
// the fontconfig query Qt makes for a missing first family, once per script of every text. When none is
// there, `wanted` itself: Qt then chooses as it would. The fonts are listed at the first call, which needs
// the application object and must follow the registration of any application font.
QStringList InstalledFamilies(const QStringList& wanted);

} // namespace heyu
