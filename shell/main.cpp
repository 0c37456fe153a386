// heyu-setup: the web installer.
#include "shell/process_end.h"
#include "shell/setup_shell_app.h"

#include <QApplication>

#include <cstdlib>
#include <unistd.h>

// The one application object.
heyu::CSetupShellApp theApp;

int main(int argc, char** argv) {
    // The browser engine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Never destroyed: the process ends in EndProcess, with the installation worker still free to
    // run wherever it is.
    auto* app = new QApplication(argc, argv);
    (void)app;

    theApp.InitInstance();
    heyu::EndProcess(theApp.ExitInstance());
}
