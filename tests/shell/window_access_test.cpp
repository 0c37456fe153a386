// The installer's window for keyboard users and screen readers: Tab through every button in
// reading order (never into the banner), Space and Enter press, Enter in the folder box starts the
// installation; roles and Chinese names of every control as the accessibility layer reports them.
#include "loopback_peers.h"
#include "window_fixture.h"

#include "engine/settings.h"
#include "ui/dialog_template.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <optional>

namespace heyu::test {
namespace {

QAccessibleInterface* Iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

class WindowForEveryone : public WindowFixture {
protected:
    void OpenActiveWindow() {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        m_dlg->activateWindow();
        // Under Wayland the compositor gives the keyboard focus when it sees fit, a moment after the
        // window shows; a window cannot take it.
        ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == m_dlg->windowHandle(); }));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_dlg->windowHandle(), key, modifiers);
    }
    // Where Tab takes the focus, `count` times from where it is.
    std::vector<QWidget*> TabWalk(int count, bool back = false) {
        std::vector<QWidget*> seen;
        for (int i = 0; i < count; ++i) {
            Key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            seen.push_back(QApplication::focusWidget());
        }
        return seen;
    }
};

TEST_F(WindowForEveryone, TabReachesEveryButtonInReadingOrderAndNeverTheBanner) {
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(OpenActiveWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->banner() != nullptr; }, 30000));

    QWidget* edit = page1()->folderEdit();
    EXPECT_EQ(QApplication::focusWidget(), edit); // the box first, ready for Enter
    const std::vector<QWidget*> ring = {&page1()->browseButton(),  &page1()->cancelButton(),
                                        &page1()->installButton(), &m_dlg->hideButton(),
                                        &m_dlg->closeButton(),     edit};
    EXPECT_EQ(TabWalk(int(ring.size())), ring);
    EXPECT_EQ(TabWalk(2, true), (std::vector<QWidget*>{&m_dlg->closeButton(), &m_dlg->hideButton()}));

    // Focus on a button shows its focus rectangle 3 pixels inside its edges; without it none.
    ClrButton& install = page1()->installButton();
    install.setFocus(Qt::TabFocusReason);
    const QImage focused = install.grab().toImage();
    edit->setFocus(Qt::TabFocusReason);
    const QImage unfocused = install.grab().toImage();
    int differing = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                ++differing;
                EXPECT_TRUE(x == 3 || y == 3 || x == focused.width() - 4 || y == focused.height() - 4)
                    << x << "," << y;
            }
    EXPECT_GT(differing, 0);
}

TEST_F(WindowForEveryone, KeysPressTheFocusedButtonAndEnterInTheBoxInstalls) {
    ASSERT_NO_FATAL_FAILURE(OpenActiveWindow());

    page1()->browseButton().setFocus(Qt::TabFocusReason);
    m_browseResult = Path("media");
    Key(Qt::Key_Space);
    EXPECT_EQ(m_browseTitles.size(), 1u);
    EXPECT_EQ(page1()->folderEdit()->text(), Path("media") + "/禾屿");

    m_answerYes = false;
    page1()->cancelButton().setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    EXPECT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(m_quits.empty());

    page1()->folderEdit()->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    EXPECT_EQ(VisiblePages(), std::vector<int>{132});
    EXPECT_EQ(page1()->GetInstallDir(), Path("media") + "/禾屿");
    // The pressed button is gone: the keyboard is on the quit button, so that a second key press
    // neither hides the window nor does anything without a question.
    EXPECT_EQ(QApplication::focusWidget(), &page2()->cancelButton());
    // The progress page's own buttons take over the ring.
    m_dlg->closeButton().setFocus(Qt::TabFocusReason);
    EXPECT_EQ(TabWalk(4), (std::vector<QWidget*>{&page2()->cancelButton(), &page2()->hideButton(),
                                                 &m_dlg->hideButton(), &m_dlg->closeButton()}));
    // The run against servers that are not there fails; the keyboard takes the user back to the
    // location page, the folder kept and the install button ready.
    ASSERT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 30000)) << Status().toStdString();
    page2()->hideButton().setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    EXPECT_EQ(VisiblePages(), std::vector<int>{129});
    EXPECT_EQ(page1()->folderEdit()->text(), Path("media") + "/禾屿");
    EXPECT_EQ(QApplication::focusWidget(), &page1()->installButton());
}

TEST_F(WindowForEveryone, ReadersGetRolesAndChineseNames) {
    ASSERT_NO_FATAL_FAILURE(OpenActiveWindow());
    QAccessibleInterface* window = Iface(m_dlg.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "禾屿极速在线安装");
    // Minimised too (Qt names a minimised window by its icon text).
    m_dlg->showMinimized();
    EXPECT_EQ(window->text(QAccessible::Name), "禾屿极速在线安装");
    m_dlg->showNormal();

    struct Row {
        QObject* control;
        QAccessible::Role role;
        QString name;
    };
    const Row rows[] = {
        {&m_dlg->closeButton(), QAccessible::Button, "关闭"},
        {&m_dlg->hideButton(), QAccessible::Button, "隐藏到托盘"},
        {page1(), QAccessible::Pane, ""},
        {GetDlgItem(page1(), 1002), QAccessible::StaticText, "安装位置"},
        {page1()->folderEdit(), QAccessible::EditableText, "安装位置"},
        {&page1()->browseButton(), QAccessible::Button, "浏览"},
        {&page1()->cancelButton(), QAccessible::Button, "取消安装"},
        {&page1()->installButton(), QAccessible::Button, "立即安装"},
        {page2(), QAccessible::Pane, ""},
        {&page2()->cancelButton(), QAccessible::Button, "取消安装"},
        {&page2()->hideButton(), QAccessible::Button, "隐藏到托盘"},
        {GetDlgItem(page2(), 1002), QAccessible::StaticText, ""}, // nothing shown yet
        {GetDlgItem(page2(), 1008), QAccessible::ProgressBar, "下载进度"},
        {page3(), QAccessible::Pane, ""},
        {GetDlgItem(page3(), 1002), QAccessible::StaticText, "安装完成欢迎使用\"禾屿"},
        {&page3()->finishButton(), QAccessible::Button, "完成"},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.control, nullptr);
        QAccessibleInterface* iface = Iface(r.control);
        ASSERT_NE(iface, nullptr) << r.name.toStdString();
        EXPECT_EQ(iface->role(), r.role) << r.name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), r.name) << r.name.toStdString();
    }

    // The folder box is labelled by its caption.
    bool labelled = false;
    for (const auto& [field, relation] :
         Iface(GetDlgItem(page1(), 1002))->relations(QAccessible::AllRelations))
        labelled |= field->object() == page1()->folderEdit() && relation == QAccessible::Labelled;
    EXPECT_TRUE(labelled);

    // The status line reads what it shows; the bar tells its value. The run waits at the
    // manifest's connect meanwhile, so that its end cannot overtake the progress posted here.
    std::optional<BlackholeListener> manifestServer(std::in_place);
    ASSERT_TRUE(manifestServer->ok());
    Settings().manifestUrl = manifestServer->url("ftp", "Skin/dlheyu.txt");
    ClickInstall(Path("inst/app"));
    ASSERT_TRUE(WaitFor([&] { return Status() == QString::fromUtf16(u"正在连接服务器..."); }, 30000));
    PostProgress(1'000'000, 250'000);
    QAccessibleInterface* status = Iface(GetDlgItem(page2(), 1002));
    EXPECT_EQ(status->text(QAccessible::Name), "正在下载禾屿，进度25%");
    QAccessibleInterface* bar = Iface(GetDlgItem(page2(), 1008));
    EXPECT_EQ(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->text(QAccessible::Value), "25%");
    manifestServer.reset(); // the connect is refused now, and the run fails
    EXPECT_TRUE(WaitFor([&] { return page2()->HasFailed(); }, 30000));
    EXPECT_TRUE(status->text(QAccessible::Name).startsWith(QString::fromUtf16(u"安装失败!")));
}

// The application shows readers one frame, the window, named as it is: no helper of the window (the
// tray's menu, the tray icon's own window where the platform makes one) stands beside it.
TEST_F(WindowForEveryone, ReadersFindTheWindowAsTheApplicationsOnlyFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const auto frames = [] {
        std::vector<std::pair<QObject*, QString>> seen;
        QAccessibleInterface* app = Iface(qApp);
        for (int i = 0; i < app->childCount(); ++i)
            if (QAccessibleInterface* child = app->child(i))
                seen.emplace_back(child->object(), child->text(QAccessible::Name));
        return seen;
    };
    const std::vector<std::pair<QObject*, QString>> one = {{m_dlg.get(), "禾屿极速在线安装"}};
    EXPECT_EQ(frames(), one);
    QTest::mouseClick(&m_dlg->hideButton(), Qt::LeftButton); // into the tray, whose icon is made now
    EXPECT_EQ(frames(), one);
    m_dlg->show();
    EXPECT_EQ(frames(), one);
}

} // namespace
} // namespace heyu::test
