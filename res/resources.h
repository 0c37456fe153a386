// The pictures compiled into the program: the skin pictures by their ids and the program icon.
#pragma once

#include <QIcon>
#include <QString>

namespace heyu {

// The resource path of skin picture `id` (":/skin/<id>.png"); whether it exists is up to the id.
QString SkinResourcePath(int id);

// The program icon (":/icon/heyu.png" and its smaller sizes ":/icon/heyu_<n>.png").
inline constexpr char kIconResource[] = ":/icon/heyu.png";
QIcon HeyuIcon();

} // namespace heyu
