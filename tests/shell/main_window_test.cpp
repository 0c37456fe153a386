// The main window: its shape and children after start-up, page switching through WM_SHOW_PAGE, the
// tray, the title strip, and what closing does on each page.
#include "window_fixture.h"

#include "compositor.h"

#include "engine/settings.h"
#include "install/report.h"
#include "loopback_peers.h"
#include "platform/run_outcome.h"
#include "ui/dialog_template.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <optional>

namespace heyu::test {
namespace {

const QString kTitle = QString::fromUtf16(u"禾屿极速在线安装");

class MainWindow : public WindowFixture {
protected:
    // Presses at the window point `press` with the compositor's pointer, drags by (30, 20) and
    // releases; the compositor moves the window with the pointer, or leaves it.
    void ExpectCompositorDrag(QPoint press, bool drags) {
        const auto before = PlacedByCompositor(kTitle);
        ASSERT_TRUE(before);
        const QPoint from = before->content.topLeft() + press;
        const auto at = [&](QPoint offset) {
            const QPoint p = from + offset;
            return QStringList{"move", QString::number(p.x()), QString::number(p.y()), "wait", "60"};
        };
        ASSERT_TRUE(PlayPointer(at({}) + QStringList{"wait", "200", "press", "wait", "200"} + at({10, 6}) +
                                at({20, 13}) + at({30, 20}) + QStringList{"wait", "200", "release"}));
        PumpEvents(200);
        const auto after = PlacedByCompositor(kTitle);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->content.topLeft(), before->content.topLeft() + (drags ? QPoint(30, 20) : QPoint()))
            << press.x() << "," << press.y();
    }
};

TEST_F(MainWindow, StartsFramelessCentredWithOnlyTheLocationPage) {
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());

    EXPECT_EQ(m_dlg->size(), QSize(460, 302));
    EXPECT_TRUE(m_dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(m_dlg->windowTitle(), kTitle);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the work area: the gaps on either side differ by at most the odd pixel. Under
    // Wayland a window cannot place itself; the compositor centres it and says where.
    QRect g = m_dlg->geometry();
    if (OnSway()) {
        const auto placed = PlacedByCompositor(kTitle);
        ASSERT_TRUE(placed);
        g = placed->content;
        EXPECT_EQ(g.size(), QSize(460, 302));
    }
    EXPECT_LE(std::abs((g.left() - work.left()) - (work.right() - g.right())), 1);
    EXPECT_LE(std::abs((g.top() - work.top()) - (work.bottom() - g.bottom())), 1);

    // All three pages exist as children; only the location page shows.
    ASSERT_EQ(m_dlg->pages().size(), 3u);
    ASSERT_TRUE(page1() && page2() && page3());
    EXPECT_EQ(VisiblePages(), std::vector<int>{129});
    EXPECT_TRUE(page1()->isVisible());
    EXPECT_FALSE(page2()->isVisible());
    EXPECT_FALSE(page3()->isVisible());
    for (QWidget* page :
         {static_cast<QWidget*>(page1()), static_cast<QWidget*>(page2()), static_cast<QWidget*>(page3())}) {
        EXPECT_EQ(page->parentWidget(), m_dlg.get());
        EXPECT_EQ(page->geometry(), QRect(1, 221, 458, 80));
    }

    // The banner view is made once the first paint is over, and stands before the pages among the
    // window's children, as in its reading order.
    ASSERT_TRUE(WaitFor([&] { return m_dlg->banner() != nullptr; }, 30000));
    const QObjectList children = m_dlg->children();
    EXPECT_LT(children.indexOf(m_dlg->banner()), children.indexOf(page1()));
    EXPECT_GT(children.indexOf(m_dlg->banner()), children.indexOf(&m_dlg->hideButton()));
    if (OnSway()) { // and the compositor still shows it at its size
        const auto placed = PlacedByCompositor(kTitle);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->content.size(), QSize(460, 302));
        EXPECT_TRUE(placed->visible);
    }
    EXPECT_STREQ(m_dlg->banner()->metaObject()->className(), "heyu::CHtmlViewEx");
    EXPECT_EQ(GetDlgItem(m_dlg.get(), CSetupShellDlg::kBannerId), m_dlg->banner());
    EXPECT_EQ(m_dlg->banner()->geometry(), QRect(1, 42, 458, 179));
    EXPECT_TRUE(WaitFor([&] { return BannerRequested(); }, 30000));

    struct Row {
        ClrButton* button;
        QRect rect;
        const char* file;
    };
    const Row buttons[] = {{&m_dlg->closeButton(), {428, 1, 31, 24}, "heyu_close.png"},
                           {&m_dlg->hideButton(), {397, 1, 31, 24}, "heyu_hide.png"}};
    for (const Row& r : buttons) {
        EXPECT_EQ(r.button->geometry(), r.rect) << r.file;
        EXPECT_EQ(QFileInfo(r.button->image()).fileName(), r.file);
        EXPECT_TRUE(QFileInfo::exists(r.button->image())) << r.file;
        EXPECT_EQ(r.button->frames(), 4);
        EXPECT_EQ(r.button->caption(), ""); // images only
    }
    EXPECT_TRUE(QFileInfo::exists(Path("tmp/heyu_title.png")));

    // The tray icon is ready, with the window's title as its tip, but not there before a hide.
    ASSERT_NE(m_dlg->trayIcon(), nullptr);
    EXPECT_EQ(m_dlg->trayIcon()->toolTip(), kTitle);
    EXPECT_FALSE(m_dlg->trayIconAdded());
    EXPECT_FALSE(m_dlg->trayIcon()->isVisible());
}

// The desktop lists the tray item under the application's name, which is the window's title; the
// message boxes' captions, as the window system shows them, stay their own.
TEST_F(MainWindow, TheTrayItemIsTitledAsTheWindowAndTheMessageBoxesKeepTheirCaptions) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(QCoreApplication::applicationName(), kTitle);
    EXPECT_EQ(m_dlg->trayIcon()->toolTip(), kTitle);

    const QString caption = QString::fromUtf16(u"询问");
    QMessageBox box(QMessageBox::Question, caption, QString::fromUtf16(u"是否退出安装?"),
                    QMessageBox::Yes | QMessageBox::No, m_dlg.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowTitle(), caption);
    if (OnSway()) {
        EXPECT_TRUE(PlacedByCompositor(caption));
    } else if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(box.winId()), QStringLiteral("_NET_WM_NAME")});
        ASSERT_TRUE(xprop.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed(),
                  QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(caption));
    } // (the offscreen platform shows no title anywhere)
    box.hide();
}

TEST_F(MainWindow, TheBannerPageIsDrawnIntoTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const WId shownAs = m_dlg->winId();
    // The served page is one colour, its body's; the middle and the corners of the banner area show
    // it once the page is there, beyond the page's one word.
    const QColor page(0x3a, 0x8e, 0xe6);
    const auto bannerShows = [&] {
        const QImage shot = m_dlg->grab().toImage();
        return QColor(shot.pixel(230, 130)) == page && QColor(shot.pixel(2, 219)) == page &&
               QColor(shot.pixel(457, 44)) == page;
    };
    EXPECT_TRUE(WaitFor(bannerShows, 30000));
    EXPECT_EQ(m_dlg->winId(), shownAs);
}

TEST_F(MainWindow, KeepsItsSizeAndOffersNoMaximise) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const QSize skin(460, 302);
    EXPECT_FALSE(m_dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_NE(m_dlg->windowHandle(), nullptr);
    // What the window manager is told: the one size is both the least and the most.
    EXPECT_FALSE(m_dlg->windowHandle()->flags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(m_dlg->windowHandle()->minimumSize(), skin);
    EXPECT_EQ(m_dlg->windowHandle()->maximumSize(), skin);

    // (Enforcing the hints is the window manager's part; the offscreen platform has none.)
    m_dlg->resize(900, 700);
    EXPECT_EQ(m_dlg->size(), skin);

    if (OnSway()) {
        // A tiling compositor would stretch a window over the whole output; one with a fixed size
        // floats instead, at that size, and a resize through the compositor leaves it so.
        auto placed = PlacedByCompositor(kTitle);
        ASSERT_TRUE(placed);
        EXPECT_TRUE(placed->floating);
        EXPECT_EQ(placed->content.size(), skin);
        EXPECT_TRUE(CompositorCommand(
            QStringLiteral("[pid=%1] resize set 900 700").arg(QCoreApplication::applicationPid())));
        PumpEvents(500);
        placed = PlacedByCompositor(kTitle);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->content.size(), skin);
        EXPECT_EQ(m_dlg->size(), skin);
    }
}

TEST_F(MainWindow, ShowPageForTheVisiblePageChangesNothingAndForAnUnknownIdHidesAll) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const QString before = page1()->folderEdit()->text();

    EXPECT_EQ(SendMessage(m_dlg->GetSafeHwnd(), WM_SHOW_PAGE, 129, 0), 0);
    EXPECT_EQ(VisiblePages(), std::vector<int>{129});
    EXPECT_EQ(page1()->folderEdit()->text(), before);

    EXPECT_EQ(SendMessage(m_dlg->GetSafeHwnd(), WM_SHOW_PAGE, 999, 0), 0);
    EXPECT_EQ(VisiblePages(), std::vector<int>{});
    EXPECT_EQ(Status(), ""); // the progress page was not started
}

TEST_F(MainWindow, HidingAddsTheTrayIconOnceAndALeftClickOnItToggles) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const WindowHandle hwnd = m_dlg->GetSafeHwnd();

    struct Row {
        const char* name;
        int id;
        int mouse;
        LRESULT result;
        bool visibleAfter;
    };
    const Row beforeHide[] = {
        {"another icon's id", 127, WM_LBUTTONDOWN, 1, true},
        {"not a left press", 128, 0x202, 0, true},
    };
    for (const Row& r : beforeHide) {
        EXPECT_EQ(SendMessage(hwnd, WM_TRAY_NOTIFY, r.id, r.mouse), r.result) << r.name;
        EXPECT_EQ(m_dlg->isVisible(), r.visibleAfter) << r.name;
    }
    EXPECT_FALSE(m_dlg->trayIconAdded());

    QTest::mouseClick(&m_dlg->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_dlg->trayIconAdded());

    const Row afterHide[] = {
        {"another icon's id changes nothing", 129, WM_LBUTTONDOWN, 1, false},
        {"left press shows", 128, WM_LBUTTONDOWN, 0, true},
        {"a right press is ignored", 128, 0x204, 0, true},
        {"left press hides again", 128, WM_LBUTTONDOWN, 0, false},
        {"and shows again", 128, WM_LBUTTONDOWN, 0, true},
    };
    for (const Row& r : afterHide) {
        EXPECT_EQ(SendMessage(hwnd, WM_TRAY_NOTIFY, r.id, r.mouse), r.result) << r.name;
        EXPECT_EQ(m_dlg->isVisible(), r.visibleAfter) << r.name;
        EXPECT_TRUE(m_dlg->trayIconAdded()) << r.name; // the icon stays
    }

    // The tray item's menu brings the hidden window back as well.
    ASSERT_EQ(SendMessage(hwnd, WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN), 0);
    ASSERT_FALSE(m_dlg->isVisible());
    QMenu* menu = m_dlg->trayIcon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf16(u"显示"));
    menu->actions()[0]->trigger();
    EXPECT_TRUE(m_dlg->isVisible());

    // The hide request that the progress page posts does the same as the hide button.
    ASSERT_TRUE(PostMessage(hwnd, WM_HIDE_TO_TRAY, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return !m_dlg->isVisible(); }));
    EXPECT_EQ(VisiblePages(), std::vector<int>{129}); // the page band is untouched
}

// Where the desktop has no notification area, both hide routes ask for the window to go to the task
// bar: hidden, it could never come back. Where it stays on the screen for all that (offscreen and
// on Xvfb without a window manager, and on sway, which has no minimising), the user is told why.
struct NoTrayRow {
    const char* name;
    bool postedByThePage; // WM_HIDE_TO_TRAY from the progress page instead of the hide button
};

void PrintTo(const NoTrayRow& row, std::ostream* os) {
    *os << row.name;
}

const QString kStaysOnScreen = QString::fromUtf16(u"此桌面没有托盘，也不能最小化窗口，安装将在窗口中继续。");

class HidingWithoutNotificationArea : public WindowFixture, public ::testing::WithParamInterface<NoTrayRow> {
protected:
    void Hide() {
        if (GetParam().postedByThePage)
            ASSERT_TRUE(PostMessage(m_dlg->GetSafeHwnd(), WM_HIDE_TO_TRAY, 0, 0));
        else
            QTest::mouseClick(&m_dlg->hideButton(), Qt::LeftButton);
    }
};

TEST_P(HidingWithoutNotificationArea, MinimisesToTheTaskBarOrSaysWhyItStays) {
    m_trayAvailable = false;
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_NO_FATAL_FAILURE(Hide());
    ASSERT_TRUE(WaitFor([&] { return MinimiseRequested(); }));
    if (MinimisedStateKnown()) {
        EXPECT_TRUE(m_dlg->isMinimized());
    }
    EXPECT_TRUE(m_dlg->isVisible()); // still on the task bar
    if (OnSway()) {                  // which has no task bar: the window stays where it was
        PumpEvents(300);
        const auto placed = PlacedByCompositor(kTitle);
        ASSERT_TRUE(placed);
        EXPECT_TRUE(placed->visible);
    }
    EXPECT_FALSE(m_dlg->trayIconAdded());
    EXPECT_FALSE(m_dlg->trayIcon()->isVisible());

    // Still on the screen a moment later: the notice says why, and the window is a normal one again.
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->minimiseCheckPending(); }));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].text, kStaysOnScreen);
    EXPECT_EQ(m_notices[0].caption, QString::fromUtf16(u"提示"));
    EXPECT_TRUE(m_dlg->staysOnScreen());
    EXPECT_FALSE(m_dlg->isMinimized());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->size(), QSize(460, 302));
    EXPECT_EQ(VisiblePages(), std::vector<int>{129});

    // A second hide says so at once, without asking the window system again.
    ASSERT_NO_FATAL_FAILURE(Hide());
    EXPECT_TRUE(WaitFor([&] { return m_notices.size() == 2; }));
    EXPECT_EQ(m_notices.back().text, kStaysOnScreen);
    EXPECT_FALSE(m_dlg->minimiseCheckPending());
    EXPECT_FALSE(m_dlg->isMinimized());
    EXPECT_TRUE(m_trayMessages.empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, HidingWithoutNotificationArea,
                         ::testing::Values(NoTrayRow{"hide button", false},
                                           NoTrayRow{"progress page's request", true}));

// Takes the window off the screen when it is asked to minimise, as a window manager does.
class WindowManagerStandIn : public QObject {
public:
    explicit WindowManagerStandIn(QWidget* window) : m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized())
            QTimer::singleShot(0, m_window, [w = m_window] { w->hide(); });
        return false;
    }

private:
    QWidget* m_window;
};

TEST_F(MainWindow, AWindowThatLeftTheScreenIsNotToldAbout) {
    m_trayAvailable = false;
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    WindowManagerStandIn manager(m_dlg.get());
    QTest::mouseClick(&m_dlg->hideButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->minimiseCheckPending(); }));
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_notices.empty());
    EXPECT_FALSE(m_dlg->staysOnScreen());
}

// Where the window cannot leave the screen, the progress page stops offering to hide it; after a
// failure its button is the retry button all the same, and a new run offers no hide either.
TEST_F(MainWindow, TheProgressPageOffersNoHideWhereTheWindowCannotLeaveTheScreen) {
    m_trayAvailable = false;
    // Each run waits at the manifest's connect until its listener goes.
    std::optional<BlackholeListener> manifestServer(std::in_place);
    ASSERT_TRUE(manifestServer->ok());
    Settings().manifestUrl = manifestServer->url("ftp", "Skin/dlheyu.txt");
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ClickInstall(Path("inst/app"));
    ASSERT_TRUE(WaitFor([&] { return Status() == QString::fromUtf16(u"正在连接服务器..."); }, 30000));
    ClrButton& hide = page2()->hideButton();
    EXPECT_TRUE(hide.isVisible());

    QTest::mouseClick(&hide, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !m_notices.empty(); }));
    EXPECT_EQ(m_notices[0].text, kStaysOnScreen);
    EXPECT_FALSE(hide.isVisible());
    EXPECT_TRUE(page2()->IsInstallRunning()); // the run goes on in the window
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});

    manifestServer.reset(); // the connect is refused now, and the run fails
    ASSERT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 30000)) << Status().toStdString();
    EXPECT_TRUE(hide.isVisible());
    EXPECT_EQ(hide.caption(), QString::fromUtf16(u"重新安装"));
    QTest::mouseClick(&hide, Qt::LeftButton);
    EXPECT_EQ(VisiblePages(), std::vector<int>{129});

    manifestServer.emplace();
    ASSERT_TRUE(manifestServer->ok());
    Settings().manifestUrl = manifestServer->url("ftp", "Skin/dlheyu.txt");
    ClickInstall(Path("inst/app"));
    ASSERT_TRUE(page2()->IsInstallRunning());
    EXPECT_FALSE(hide.isVisible());
    EXPECT_EQ(m_notices.size(), 1u);
    manifestServer.reset();
    EXPECT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 30000));
}

TEST_F(MainWindow, TheTitleStripDragsTheWindowDownToItsLastRow) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    struct Row {
        QPoint press;
        bool drags;
    };
    // Away from the two buttons; x = 0 is the frame column beside the banner.
    const Row rows[] = {
        {{200, 0}, true}, {{200, 41}, true}, {{0, 41}, true}, {{0, 42}, false}, {{0, 150}, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(m_dlg->OnNcHitTest(r.press), r.drags ? CSetupShellDlg::HTCAPTION : CSetupShellDlg::HTCLIENT)
            << r.press.x() << "," << r.press.y();
        if (OnSway()) {
            // Under Wayland only the compositor moves a window, from a press it delivered itself.
            ASSERT_NO_FATAL_FAILURE(ExpectCompositorDrag(r.press, r.drags));
            continue;
        }
        const QPoint before = m_dlg->pos();
        QTest::mousePress(m_dlg.get(), Qt::LeftButton, {}, r.press);
        QTest::mouseMove(m_dlg.get(), r.press + QPoint(30, 20));
        QTest::mouseRelease(m_dlg.get(), Qt::LeftButton, {}, r.press + QPoint(30, 20));
        EXPECT_EQ(m_dlg->pos(), r.drags ? before + QPoint(30, 20) : before)
            << r.press.x() << "," << r.press.y();
    }
}

// Every way a person closes the window.
enum class CloseWay { CloseButton, SystemClose, EscapeKey, TrayMenu };

struct CloseRow {
    const char* name;
    CloseWay way;
    const char16_t* logged; // how the log names it
};

void PrintTo(const CloseRow& row, std::ostream* os) {
    *os << row.name;
}

class Closing : public WindowFixture, public ::testing::WithParamInterface<CloseRow> {
protected:
    void Close() {
        switch (GetParam().way) {
        case CloseWay::CloseButton:
            QTest::mouseClick(&m_dlg->closeButton(), Qt::LeftButton);
            break;
        case CloseWay::SystemClose:
            m_dlg->close();
            break;
        case CloseWay::EscapeKey: {
            // Escape works wherever the keyboard focus is in the window.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && m_dlg->isAncestorOf(focus) ? focus : m_dlg.get(), Qt::Key_Escape);
            break;
        }
        case CloseWay::TrayMenu: {
            QMenu* menu = m_dlg->trayIcon()->contextMenu();
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 2);
            EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf16(u"显示"));
            EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf16(u"退出"));
            menu->actions()[1]->trigger();
            break;
        }
        }
    }
};

// Before an installation starts, closing ends the dialog at once: no question, no launch, no quit
// message.
TEST_P(Closing, OnTheLocationPageEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Close();
    EXPECT_EQ(m_dlg->endResult(), std::optional<int>(CSetupShellDlg::IDCANCEL));
    EXPECT_TRUE(m_started.empty());
    EXPECT_TRUE(m_questions.empty());
    EXPECT_TRUE(m_quits.empty());
}

// While the installation runs, every way of closing asks as the page's quit button does: No goes
// on with the run, Yes reports the cancel, notes why the run ended and quits.
TEST_P(Closing, DuringTheInstallationAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(StartServers());
    // The run waits at the manifest's connect meanwhile.
    std::optional<BlackholeListener> manifestServer(std::in_place);
    ASSERT_TRUE(manifestServer->ok());
    Settings().manifestUrl = manifestServer->url("ftp", "Skin/dlheyu.txt");
    Settings().manifestTimeLimitS = 120;
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ClickInstall(Path("inst/app"));
    ASSERT_TRUE(page2()->IsInstallRunning());

    m_answerYes = false;
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].text, QString::fromUtf16(u"是否退出安装?"));
    EXPECT_EQ(m_questions[0].caption, QString::fromUtf16(u"询问"));
    EXPECT_EQ(m_dlg->endResult(), std::nullopt);
    EXPECT_TRUE(m_quits.empty());
    EXPECT_EQ(ReportsOfType(REPORT_CANCELLED), 0);
    EXPECT_TRUE(page2()->IsInstallRunning());
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});

    m_answerYes = true;
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(m_questions.size(), 2u);
    EXPECT_EQ(ReportsOfType(REPORT_CANCELLED), 1); // sent before the quit, as the quit button does
    EXPECT_EQ(m_quits, std::vector<int>{0});
    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(RunOutcome(), QStringLiteral("cancelled by the user (%1) during the installation")
                                .arg(QString::fromUtf16(GetParam().logged)));
    manifestServer.reset(); // the connect is refused now: the worker goes on and ends by itself
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Closing,
    ::testing::Values(CloseRow{"close button", CloseWay::CloseButton, u"the close button"},
                      CloseRow{"system close", CloseWay::SystemClose, u"the window system's close"},
                      CloseRow{"Escape", CloseWay::EscapeKey, u"the Escape key"},
                      CloseRow{"tray menu", CloseWay::TrayMenu, u"the tray menu"}));

// Once the run has failed nothing is lost by closing: the dialog ends without a question.
TEST_F(MainWindow, ClosingAfterAFailureEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // Nothing listens at the servers' ports: the run fails quickly on its own.
    ClickInstall(Path("inst/app"));
    ASSERT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 30000)) << Status().toStdString();
    QTest::mouseClick(&m_dlg->closeButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg->endResult(), std::optional<int>(CSetupShellDlg::IDCANCEL));
    EXPECT_TRUE(m_questions.empty());
    EXPECT_TRUE(m_quits.empty());
}

TEST_F(MainWindow, DoModalRunsUntilTheDialogEnds) {
    m_dlg = std::make_unique<CSetupShellDlg>();
    QTimer::singleShot(0, m_dlg.get(), [this] { QTest::mouseClick(&m_dlg->closeButton(), Qt::LeftButton); });
    EXPECT_EQ(m_dlg->DoModal(), CSetupShellDlg::IDCANCEL);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_started.empty());
}

} // namespace
} // namespace heyu::test
