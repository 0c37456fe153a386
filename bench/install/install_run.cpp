// One whole installation run without a window, as the progress page's worker makes it: manifest,
// probes, download with its progress messages posted to a target on this thread's event loop,
// digest check, report, setup run, the state messages sent and waited for.
// Usage: bench_install_run <manifest url> <package url> <report base> <folder> <installer path>
// Exit code 0 when the run ended with state 1, 1 otherwise; prints the states and the number of
// progress messages.
#include "engine/settings.h"
#include "install/install_driver.h"
#include "install/report_settings.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// What the progress page would get: progress posted, states sent.
class PageSink : public QObject {
public:
    bool event(QEvent* e) override {
        auto* m = dynamic_cast<heyu::WindowMessageEvent*>(e);
        if (!m)
            return QObject::event(e);
        if (m->message() == heyu::WM_DOWNLOAD_PROGRESS) {
            ++progress;
        } else if (m->message() == heyu::WM_INSTALL_STATE) {
            const int state = static_cast<int>(static_cast<std::intptr_t>(m->wParam()));
            states.push_back(state);
            if (state != static_cast<int>(heyu::InstallState::RunningSetup))
                QCoreApplication::exit(state == static_cast<int>(heyu::InstallState::Succeeded) ? 0 : 1);
        }
        return true;
    }
    long progress = 0;
    std::vector<int> states;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <manifest url> <package url> <report base> <folder> <installer path>\n",
                     argv[0]);
        return 2;
    }
    heyu::Settings().manifestUrl = QString::fromUtf8(argv[1]);
    heyu::Settings().defaultPackageUrl = QString::fromUtf8(argv[2]);
    heyu::ReportBase() = QString::fromUtf8(argv[3]);
    heyu::SetExecutablePathForTesting(QString::fromUtf8(argv[5]));

    PageSink page;
    heyu::MessageTargetRegistration registration(&page);
    heyu::StartInstallThread(heyu::InstallJob{registration.handle(), QString::fromUtf8(argv[4])});
    const int code = app.exec();
    registration.reset();

    std::printf("states");
    for (int s : page.states)
        std::printf(" %d", s);
    std::printf(", %ld progress messages\n", page.progress);
    // As the installer ends: the worker, past its last message, is not waited for.
    std::fflush(stdout);
    ::_exit(code);
}
