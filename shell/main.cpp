// heyu-setup: the web installer.
#include "platform/run_log.h"
#include "shell/app_start.h"
#include "shell/process_end.h"
#include "shell/setup_shell_app.h"

#include <QApplication>

// The one application object.
heyu::CSetupShellApp theApp;

int main(int argc, char** argv) {
    heyu::OpenRunLog();
    heyu::PrepareApplicationStart();
    // Never destroyed: the process ends in EndProcess, with the installation worker still free to
    // run wherever it is.
    auto* app = new QApplication(argc, argv);
    (void)app;

    theApp.InitInstance();
    heyu::EndProcess(theApp.ExitInstance());
}
