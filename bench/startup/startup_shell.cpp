// The installer as heyu-setup runs it (the same start-up as shell/main.cpp), with the banner page
// server taken from HEYU_BANNER_URL, timed to the first picture of the main window that shows the
// location page. Prints "FIRST-PAINT <ns>" and ends there.
#include "first_paint.h"

#include "shell/app_start.h"
#include "shell/banner_settings.h"
#include "shell/page1.h"
#include "shell/setup_shell_app.h"

#include <QApplication>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    heyu::PrepareApplicationStart();
    auto* app = new QApplication(argc, argv);
    (void)app;

    if (const QString banner = qEnvironmentVariable("HEYU_BANNER_URL"); !banner.isEmpty())
        heyu::BannerUrl() = banner;
    bench::FirstPaintProbe probe([](QObject* o) { return dynamic_cast<heyu::CPage1*>(o) != nullptr; });

    heyu::CSetupShellApp theApp;
    theApp.InitInstance();
    std::fprintf(stderr, "the window closed before it was painted\n");
    ::_exit(1);
}
