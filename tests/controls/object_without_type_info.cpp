// Compiled with -fno-rtti (tests/controls/CMakeLists.txt): the class's virtual table carries no type
// information.
#include "object_without_type_info.h"

#include <QEvent>

namespace heyu::test {
namespace {

class WithoutTypeInfo : public QObject {
public:
    using QObject::QObject;

protected:
    bool event(QEvent* e) override { return QObject::event(e); }
};

} // namespace

QObject* NewObjectWithoutTypeInfo(QObject* parent) {
    return new WithoutTypeInfo(parent);
}

} // namespace heyu::test
