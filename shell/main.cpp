// heyu-setup: the web installer.
#include "platform/text.h"
#include "shell/app_start.h"
#include "shell/licenses.h"
#include "shell/process_end.h"
#include "shell/setup_shell_app.h"

#include <QApplication>

// The one application object.
heyu::CSetupShellApp theApp;

int main(int argc, char** argv) {
    // Before anything of Qt starts: the notices need no display.
    if (heyu::AsksForLicenses(argc, argv))
        return heyu::PrintLicenses(stdout) ? 0 : 1;
    // Once, while this is the only thread: setlocale is not safe while others run, and Qt starts
    // its own with the application object. Qt then hands the C library the environment's locale;
    // the standard library's global locale stays the Chinese one.
    heyu::SetChineseLocale();
    heyu::PrepareApplicationStart();
    // Never destroyed: the process ends in EndProcess, with the installation worker still free to
    // run wherever it is.
    auto* app = new QApplication(argc, argv);
    (void)app;

    theApp.InitInstance();
    heyu::EndProcess(theApp.ExitInstance());
}
