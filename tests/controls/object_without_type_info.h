// An object of a class compiled without run-time type information, as some libraries build theirs
// (the browser engine's view items): Qt's accessibility asks about such objects too.
#pragma once

#include <QObject>

namespace heyu::test {

QObject* NewObjectWithoutTypeInfo(QObject* parent);

} // namespace heyu::test
