// shell_instance_probe: the installer's start as heyu-setup makes it (application object, one
// instance per user, the main window's modal loop, the same process end), telling on stdout what
// its window does.
//
//   shell_instance_probe close   prints "SHOWN" once the window shows, then closes it
//   shell_instance_probe tray    prints "SHOWN", hides the window to the tray and prints "HIDDEN";
//                                once something brings it back prints "RAISED" and closes it
//   shell_instance_probe stay    prints "SHOWN" and stays until it is ended
//   shell_instance_probe pictures FILE
//                                prints "SHOWN", writes what the window shows into FILE ("<width>
//                                <height>\n", then the ARGB32 pixels row by row) and closes it
//
// With "SHOWN" it prints "LOG=<its run log's path>" and "YES=<the text of a question box's Yes
// button>". A start that finds another instance running shows no window and prints nothing.
#include "platform/run_log.h"
#include "shell/app_start.h"
#include "shell/banner_settings.h"
#include "shell/notification_area.h"
#include "shell/process_end.h"
#include "shell/setup_shell_app.h"
#include "shell/setup_shell_dlg.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>

heyu::CSetupShellApp theApp;

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool pictures = argc == 3 && std::strcmp(argv[1], "pictures") == 0;
    if (!pictures && (argc != 2 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "tray") != 0 &&
                                    std::strcmp(argv[1], "stay") != 0))) {
        std::fprintf(stderr, "usage: %s close|tray|stay|pictures FILE\n", argv[0]);
        return 2;
    }
    const bool tray = std::strcmp(argv[1], "tray") == 0;
    const bool stay = std::strcmp(argv[1], "stay") == 0;
    const QString picturesFile = pictures ? QString::fromLocal8Bit(argv[2]) : QString();
    // The offscreen platform has no notification area; this installer behaves as on a desktop that
    // has one, so hiding really hides the window.
    if (tray)
        heyu::SetNotificationArea(
            {[] { return true; }, [](QSystemTrayIcon&, const QString&, const QString&) {}});
    heyu::PrepareApplicationStart();
    auto* app = new QApplication(argc, argv);
    (void)app;
    // Nothing here may leave the machine: the banner, should it load, asks a port where nothing listens.
    heyu::BannerUrl() = QStringLiteral("http://127.0.0.1:9/webClient/jsp/flash.jsp");

    enum class Step { Starting, Hidden, Done } step = Step::Starting;
    auto* driver = new QTimer;
    QObject::connect(driver, &QTimer::timeout, [&] {
        heyu::CSetupShellDlg* dlg = theApp.m_pMainWnd;
        if (!dlg)
            return;
        if (step == Step::Starting && dlg->isVisible()) {
            Say("SHOWN");
            Say(("LOG=" + heyu::RunLogPath()).toUtf8().constData());
            const QMessageBox box(QMessageBox::Question, QStringLiteral("询问"),
                                  QStringLiteral("是否退出安装?"), QMessageBox::Yes | QMessageBox::No);
            Say(("YES=" + box.button(QMessageBox::Yes)->text()).toUtf8().constData());
            if (stay) {
                step = Step::Done;
                return;
            }
            if (pictures) {
                const QImage shown = dlg->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                QFile file(picturesFile);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(QByteArray::number(shown.width()) + ' ' + QByteArray::number(shown.height()) +
                               '\n');
                    for (int y = 0; y < shown.height(); ++y)
                        file.write(reinterpret_cast<const char*>(shown.constScanLine(y)), shown.width() * 4);
                }
            }
            if (!tray) {
                step = Step::Done;
                dlg->OnCancel();
                return;
            }
            dlg->OnHideClicked();
            step = Step::Hidden;
            Say("HIDDEN");
        } else if (step == Step::Hidden && dlg->isVisible()) {
            step = Step::Done;
            Say("RAISED");
            dlg->OnCancel();
        }
    });
    driver->start(20);

    theApp.InitInstance();
    heyu::EndProcess(theApp.ExitInstance());
}
