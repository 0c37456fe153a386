// One user of the installer who quits half-way: starts the real application object (as heyu-setup
// does), clicks the install button, and quits at the moment it is told, then ends the process the
// way heyu-setup does. Prints what it did on stdout, with CLOCK_MONOTONIC times in nanoseconds:
//   INSTALL <ns>                   the install button was clicked
//   QUIT <ns> <phase> <method>     the quit starts (phase as the window showed it)
//   ASKED <text>|<caption>         the quit question, answered Yes
//   LOOP-END <ns>                  the main window's modal loop has ended
// Exit code 0; 3 when the driver itself found something wrong (message on stderr).
//
// Usage: quit_stress_driver --exe-dir DIR --manifest URL --package URL --report BASE --banner URL
//          --connect-timeout-ms N --phase probes|download|state|setup|any --delay-ms N
//          --method cancel|close [--state running|final]
//   probes, any: quit N ms after the install click
//   download:    quit N ms after the first progress message has been shown
//   setup:       quit N ms after "正在安装,请稍候..." has been shown
//   state:       quit while the worker waits on its state message (-1 "running", or the final one),
//                before the page has handled it
//   cancel:      the progress page's quit button, confirming the question; close: the close button
#include "controls/skin_images.h"
#include "engine/settings.h"
#include "install/install_driver.h"
#include "install/report_settings.h"
#include "platform/paths.h"
#include "shell/app_start.h"
#include "shell/banner_settings.h"
#include "shell/page1.h"
#include "shell/page3.h"
#include "shell/process_end.h"
#include "shell/setup_shell_app.h"
#include "shell/setup_shell_dlg.h"
#include "ui/page2.h"
#include "ui/question.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>

namespace {

long long MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "driver: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    ::_exit(3);
}

struct Options {
    QString exeDir, manifest, package, report, banner;
    int connectTimeoutMs = 1500;
    QString phase = QStringLiteral("any");
    int delayMs = 0;
    QString method = QStringLiteral("cancel");
    QString state = QStringLiteral("running");
};

Options ParseOptions(const QStringList& args) {
    std::map<QString, QString> values;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (!args[i].startsWith(QStringLiteral("--")))
            Fail(QStringLiteral("unexpected argument ") + args[i]);
        values[args[i].mid(2)] = args[i + 1];
    }
    const auto take = [&](const char* key, QString& to) {
        if (auto it = values.find(QString::fromLatin1(key)); it != values.end())
            to = it->second;
    };
    Options o;
    take("exe-dir", o.exeDir);
    take("manifest", o.manifest);
    take("package", o.package);
    take("report", o.report);
    take("banner", o.banner);
    take("phase", o.phase);
    take("method", o.method);
    take("state", o.state);
    QString number;
    take("connect-timeout-ms", number);
    if (!number.isEmpty())
        o.connectTimeoutMs = number.toInt();
    number.clear();
    take("delay-ms", number);
    o.delayMs = number.toInt();
    if (o.exeDir.isEmpty() || o.manifest.isEmpty() || o.package.isEmpty() || o.report.isEmpty() ||
        o.banner.isEmpty())
        Fail(QStringLiteral("--exe-dir, --manifest, --package, --report and --banner are needed"));
    return o;
}

// The user: watches the window through the application object and acts on it.
class User : public QObject {
public:
    User(heyu::CSetupShellApp& app, Options options) : m_app(app), m_o(std::move(options)) {
        connect(&m_poll, &QTimer::timeout, this, &User::Step);
        m_poll.start(5);
    }

protected:
    // The state message reaches the page here before the page handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_quit || m_o.phase != QStringLiteral("state") || watched != m_page2 ||
            event->type() != static_cast<QEvent::Type>(heyu::WM_INSTALL_STATE))
            return false;
        const auto state =
            static_cast<std::intptr_t>(static_cast<heyu::WindowMessageEvent*>(event)->wParam());
        const bool running = state == static_cast<int>(heyu::InstallState::RunningSetup);
        if (running == (m_o.state == QStringLiteral("running")))
            Quit(QStringLiteral("state(%1)").arg(state));
        return false;
    }

private:
    enum class Stage { Probes, Download, Setup, Ended };

    Stage CurrentStage() const {
        if (m_page3 && m_page3->IsPageVisible())
            return Stage::Ended;
        const QString status = m_page2->statusLine().caption();
        if (status.isEmpty())
            return Stage::Probes;
        if (status.startsWith(QStringLiteral("正在下载")))
            return Stage::Download;
        if (status == QStringLiteral("正在安装,请稍候..."))
            return Stage::Setup;
        return Stage::Ended;
    }

    QString PhaseName() const {
        if (m_page3 && m_page3->IsPageVisible())
            return QStringLiteral("finished");
        switch (CurrentStage()) {
        case Stage::Probes:
            return QStringLiteral("probes");
        case Stage::Download:
            return QStringLiteral("download");
        case Stage::Setup:
            return QStringLiteral("setup");
        case Stage::Ended:
            break;
        }
        return QStringLiteral("failed");
    }

    void Step() {
        heyu::CSetupShellDlg* dlg = m_app.m_pMainWnd;
        if (m_quit || !dlg)
            return;
        if (!m_clicked) {
            // Wait for the window as a person sees it: shown, exposed, location page up.
            QWindow* window = dlg->windowHandle();
            if (!dlg->isVisible() || !window || !window->isExposed())
                return;
            const auto& pages = dlg->pages();
            auto* page1 = dynamic_cast<heyu::CPage1*>(pages.at(heyu::CPage1::IDD));
            m_page2 = dynamic_cast<heyu::CPage2*>(pages.at(heyu::CPage2::IDD));
            m_page3 = dynamic_cast<heyu::CPage3*>(pages.at(heyu::CPage3::IDD));
            if (!page1 || !m_page2 || !m_page3)
                Fail(QStringLiteral("the main window lacks a page"));
            if (!page1->IsPageVisible())
                return;
            m_page2->installEventFilter(this);
            Say(QStringLiteral("INSTALL %1").arg(MonotonicNs()));
            m_clicked = true;
            QTest::mouseClick(&page1->installButton(), Qt::LeftButton);
            if (!m_page2->IsPageVisible())
                Fail(QStringLiteral("the install click did not show the progress page"));
            m_phaseStartNs = MonotonicNs();
            return;
        }
        if (m_o.phase == QStringLiteral("state")) {
            // Quits in eventFilter; a run that never sends the wanted state quits when it ends.
            if (CurrentStage() == Stage::Ended)
                Quit(PhaseName());
            return;
        }
        if (!m_phaseReached) {
            const Stage now = CurrentStage();
            Stage wanted = Stage::Probes;
            if (m_o.phase == QStringLiteral("download"))
                wanted = Stage::Download;
            else if (m_o.phase == QStringLiteral("setup"))
                wanted = Stage::Setup;
            if (now < wanted)
                return;
            m_phaseReached = true;
            if (now > wanted) // passed it unseen: quit at once, in whatever phase it is
                return Quit(PhaseName());
            m_phaseStartNs = MonotonicNs();
        }
        if (MonotonicNs() - m_phaseStartNs >= static_cast<long long>(m_o.delayMs) * 1000000)
            Quit(PhaseName());
    }

    void Quit(const QString& phase) {
        m_quit = true;
        m_poll.stop();
        heyu::CSetupShellDlg* dlg = m_app.m_pMainWnd;
        const bool onProgressPage = m_page2 && m_page2->IsPageVisible();
        const bool cancel = m_o.method == QStringLiteral("cancel") && onProgressPage;
        Say(QStringLiteral("QUIT %1 %2 %3").arg(MonotonicNs()).arg(phase, cancel ? "cancel" : "close"));
        if (cancel)
            QTest::mouseClick(&m_page2->cancelButton(), Qt::LeftButton);
        else
            QTest::mouseClick(&dlg->closeButton(), Qt::LeftButton);
    }

    heyu::CSetupShellApp& m_app;
    Options m_o;
    QTimer m_poll;
    heyu::CPage2* m_page2 = nullptr;
    heyu::CPage3* m_page3 = nullptr;
    bool m_clicked = false;
    bool m_phaseReached = false;
    bool m_quit = false;
    long long m_phaseStartNs = 0;
};

} // namespace

int main(int argc, char** argv) {
    heyu::PrepareApplicationStart();          // as heyu-setup starts
    auto* app = new QApplication(argc, argv); // never destroyed, as in heyu-setup
    (void)app;

    const Options o = ParseOptions(QCoreApplication::arguments());
    heyu::Settings().manifestUrl = o.manifest;
    heyu::Settings().defaultPackageUrl = o.package;
    heyu::ReportBase() = o.report;
    heyu::BannerUrl() = o.banner;
    heyu::Settings().connectTimeoutMs = o.connectTimeoutMs;
    // The installer believes it runs from exe-dir: oem.ini and the package name come from there.
    heyu::SetExecutablePathForTesting(o.exeDir + QStringLiteral("/heyu-setup"));

    heyu::SetSkinErrorReporter([](const QString& message) { Fail(QStringLiteral("skin file: ") + message); });
    heyu::SetQuestionAsker([](QWidget*, const QString& text, const QString& caption) {
        Say(QStringLiteral("ASKED %1|%2").arg(text, caption));
        if (text != QStringLiteral("是否退出安装?") || caption != QStringLiteral("询问"))
            Fail(QStringLiteral("unexpected question"));
        return true;
    });

    heyu::CSetupShellApp theApp;
    User user(theApp, o);
    theApp.InitInstance();
    Say(QStringLiteral("LOOP-END %1").arg(MonotonicNs()));
    // As heyu-setup ends: the worker may still run; no destructors it could reach are run.
    heyu::EndProcess(theApp.ExitInstance());
}
