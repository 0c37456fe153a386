// A second yardstick: the minimal window holding a web view that loads HEYU_BANNER_URL, started as
// the installer starts its own. Prints "FIRST-PAINT <ns>" at the window's first picture.
#include "first_paint.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* app = new QApplication(argc, argv);
    (void)app;
    auto* window = new QWidget;
    window->resize(460, 302);
    bench::FirstPaintProbe probe([window](QObject* o) { return o == window; });
    auto* view = new QWebEngineView(window);
    view->setGeometry(1, 42, 458, 179);
    view->load(QUrl(qEnvironmentVariable("HEYU_BANNER_URL")));
    window->show();
    QApplication::exec();
    ::_exit(1);
}
