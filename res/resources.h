// The pictures compiled into the program: the skin pictures by their ids and the program icon.
#pragma once

#include <QIcon>
#include <QString>

namespace heyu {

// The resource path of skin picture `id` (":/skin/<id>.png"), or of the same picture with twice
// the pixels in each direction for `scale` 2 (":/skin/<id>@2x.png"); whether it exists is up to
// the id.
QString SkinResourcePath(int id, int scale = 1);

// The CJK font compiled in for desktops without one: a subset holding the characters of the
// program's texts, its licence beside it, and those characters (UTF-8 text).
inline constexpr char kCjkFontResource[] = ":/font/heyu_cjk.otf";
inline constexpr char kCjkFontLicenceResource[] = ":/font/OFL.txt";
inline constexpr char kProgramTextCharactersResource[] = ":/font/chars.txt";

// Qt's own Simplified Chinese translations, compiled in.
inline constexpr char kQtTranslationsResource[] = ":/translations/qtbase_zh_CN.qm";

// The program icon (":/icon/heyu.png" and its smaller sizes ":/icon/heyu_<n>.png").
inline constexpr char kIconResource[] = ":/icon/heyu.png";
QIcon HeyuIcon();

} // namespace heyu
