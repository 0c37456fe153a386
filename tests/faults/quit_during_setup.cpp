// One headless installation whose page or whole process goes away while the setup program runs,
// as when the user quits then: the worker is neither stopped nor waited for.
//   quit_during_setup <manifest url> <package url> <report base> <folder> <installer path> <how>
// Prints "SETUP <pid>" once the page has been told that the setup program runs and the program
// has noted its process id (<folder>setup-pid). Then, by <how>:
//   _exit      ends with code 0 through _exit, as the installer does;
//   exit       ends with code 0 through exit, which also runs the static destructors;
//   page-gone  destroys the page, kills the setup program, waits until the worker thread has
//              ended (its final state going to a handle that names nothing), prints
//              "WORKER ENDED" and returns 0 from main.
// Exit code 3: the run did not get that far; 4: the worker did not end.
//
// This runs in a process of its own also because a test process that started its servers with
// QProcess leaves ThreadSanitizer blind to the main thread's locks from then on, so that any
// cross-thread use of a message target made by that thread would be reported as a race.
#include "message_recorder.h"
#include "process_watch.h"
#include "test_env.h"

#include "engine/settings.h"
#include "install/install_driver.h"
#include "install/report_settings.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <manifest> <package> <report base> <folder> <installer> <how>\n",
                     argv[0]);
        return 2;
    }
    heyu::Settings().manifestUrl = QString::fromUtf8(argv[1]);
    heyu::Settings().defaultPackageUrl = QString::fromUtf8(argv[2]);
    heyu::ReportBase() = QString::fromUtf8(argv[3]);
    heyu::Settings().connectTimeoutMs = 1000;
    const QString folder = QString::fromUtf8(argv[4]);
    heyu::SetExecutablePathForTesting(QString::fromUtf8(argv[5]));
    const char* how = argv[6];

    auto page = std::make_unique<heyu::test::MessageRecorder>();
    heyu::StartInstallThread(heyu::InstallJob{page->handle(), folder});
    const auto states = [&] { return page->messagesOf(heyu::WM_INSTALL_STATE); };
    if (!heyu::test::WaitFor([&] { return !states().empty(); }, 60000) ||
        static_cast<std::intptr_t>(states().front().wParam) !=
            static_cast<int>(heyu::InstallState::RunningSetup))
        return 3;
    const QString pidFile = folder + "/setup-pid";
    if (!heyu::test::WaitFor([&] { return QFile::exists(pidFile); }, 30000))
        return 3;
    const pid_t pid = heyu::test::ReadFile(pidFile).trimmed().toInt();
    std::vector<pid_t> worker;
    if (pid <= 0 || !heyu::test::WaitFor(
                        [&] {
                            worker = heyu::test::ThreadsWaitingFor(pid);
                            return worker.size() == 1;
                        },
                        30000))
        return 3;
    std::printf("SETUP %d\n", static_cast<int>(pid));
    std::fflush(stdout);
    std::fflush(stderr);

    if (std::strcmp(how, "exit") == 0)
        std::exit(0);
    if (std::strcmp(how, "page-gone") != 0)
        ::_exit(0);

    page.reset();
    ::kill(pid, SIGKILL);
    if (!heyu::test::WaitFor([&] { return !heyu::test::ThreadExists(worker.front()); }, 30000))
        return 4;
    heyu::test::PumpEvents(100);
    std::printf("WORKER ENDED\n");
    return 0;
}
