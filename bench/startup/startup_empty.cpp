// The yardstick of the start-up time: a minimal Qt Widgets program showing an empty 460 x 302
// window. Prints "FIRST-PAINT <ns>" at the window's first picture and ends there.
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

int main(int argc, char** argv) {
    auto* app = new QApplication(argc, argv);
    (void)app;
    auto* window = new QWidget;
    window->resize(460, 302);
    bench::FirstPaintProbe probe([window](QObject* o) { return o == window; });
    window->show();
    QApplication::exec();
    ::_exit(1);
}
