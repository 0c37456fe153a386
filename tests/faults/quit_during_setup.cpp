// One headless installation whose process ends while the setup program still runs, as the
// installer's does when the user quits then: the worker is neither stopped nor waited for.
//   quit_during_setup <manifest url> <package url> <report base> <folder> <installer path> _exit|exit
// Prints "SETUP <pid>" once the page has been told that the setup program runs and the program
// has noted its process id (<folder>setup-pid), then ends with code 0: through _exit as the
// installer does, or through exit, which also runs the static destructors. Exit code 3: the run
// did not get that far.
#include "message_recorder.h"
#include "test_env.h"

#include "engine/settings.h"
#include "install/install_driver.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <manifest> <package> <report base> <folder> <installer> _exit|exit\n",
                     argv[0]);
        return 2;
    }
    heyu::Settings().manifestUrl = QString::fromUtf8(argv[1]);
    heyu::Settings().defaultPackageUrl = QString::fromUtf8(argv[2]);
    heyu::Settings().reportBase = QString::fromUtf8(argv[3]);
    heyu::Settings().connectTimeoutMs = 1000;
    const QString folder = QString::fromUtf8(argv[4]);
    heyu::SetExecutablePathForTesting(QString::fromUtf8(argv[5]));

    heyu::test::MessageRecorder page;
    heyu::StartInstallThread(heyu::InstallJob{page.handle(), folder});
    const auto states = [&] { return page.messagesOf(heyu::WM_INSTALL_STATE); };
    if (!heyu::test::WaitFor([&] { return !states().empty(); }, 60000) ||
        states().front().wParam != static_cast<heyu::WPARAM>(heyu::INSTALL_STATE_RUNNING_SETUP))
        return 3;
    const QString pidFile = folder + "/setup-pid";
    if (!heyu::test::WaitFor([&] { return QFile::exists(pidFile); }, 30000))
        return 3;
    std::printf("SETUP %s\n", heyu::test::ReadFile(pidFile).trimmed().constData());

    std::fflush(stdout);
    std::fflush(stderr);
    if (std::strcmp(argv[6], "exit") == 0)
        std::exit(0);
    ::_exit(0);
}
