// The banner view against pages from a loopback HTTP server: no scroll bars on a page larger than
// the view, no dialog of the page's own, right-button presses and double clicks kept from the
// page, and one navigation only.
#include "controls/html_view_ex.h"
#include "server_process.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>

#include <memory>

namespace heyu::test {
namespace {

constexpr int kLoadMs = 90000; // the first page of a run also starts the browser engine

// A page larger than the view that records the mouse buttons its handlers see.
const char kBigPage[] = R"(<!DOCTYPE html>
<html><head><title>banner</title></head>
<body style="margin:0;background:#3366cc">
<div style="width:2000px;height:1500px"></div>
<script>
window.seen = [];
for (const type of ["mousedown", "mouseup", "dblclick", "contextmenu"])
  document.addEventListener(type, e => window.seen.push(type + e.button + "@" + e.clientX));
</script></body></html>)";

// A page that asks for every kind of dialog and then fails with a script error.
const char kDialogPage[] = R"(<!DOCTYPE html>
<html><head><title>start</title></head><body><script>
window.answers = [];
alert("banner says hello");
window.answers.push("alerted");
window.answers.push(confirm("continue?"));
window.answers.push(prompt("your name?", "nobody"));
document.title = "done";
noSuchFunction();
</script></body></html>)";

// Closes every dialog that opens and remembers its text, so that a dialog fails the test instead
// of blocking it.
class DialogWatch {
public:
    DialogWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Sweep(); });
        m_timer.start(50);
    }
    const QStringList& seen() const { return m_seen; }

private:
    void Sweep() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            m_seen << (box ? box->text() : dialog->windowTitle());
            dialog->reject();
        }
    }
    QTimer m_timer;
    QStringList m_seen;
};

class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(WriteFile(m_root.filePath(QStringLiteral("www/big.html")), kBigPage));
        ASSERT_TRUE(WriteFile(m_root.filePath(QStringLiteral("www/dialogs.html")), kDialogPage));
        ASSERT_TRUE(WriteFile(m_root.filePath(QStringLiteral("www/second.html")), "<p>second</p>"));
        m_server =
            StartHttpServer(m_root.filePath(QStringLiteral("www")), m_root.filePath(QStringLiteral("log")));
        ASSERT_TRUE(m_server && m_server->ok());

        // The main window's layout: the banner 458 x 179 under the title strip.
        m_window = std::make_unique<QWidget>();
        m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_window->resize(460, 302);
        m_view = new CHtmlViewEx(m_window.get());
        m_view->setGeometry(1, 42, 458, 179);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QString Url(const char* path) const {
        return m_server->base(QStringLiteral("http")) + QLatin1String(path);
    }

    // Navigates and waits for the page to finish loading; returns whether it loaded.
    bool Load(const QString& url) {
        QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
        m_view->Navigate(url);
        if (!WaitFor([&] { return !finished.isEmpty(); }, kLoadMs))
            return false;
        return finished.first().first().toBool();
    }

    // Runs `script` in the page and returns its result.
    QVariant Js(const QString& script) {
        bool done = false;
        QVariant result;
        m_view->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kLoadMs)) << script.toStdString();
        return result;
    }

    QStringList Requested() const {
        QStringList paths;
        for (const QByteArray& line : ReadFile(m_root.filePath(QStringLiteral("log"))).split('\n'))
            if (const int at = line.indexOf("\"path\": \""); at >= 0)
                paths << QString::fromUtf8(line.mid(at + 9, line.indexOf('"', at + 9) - at - 9));
        return paths;
    }

    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<QWidget> m_window;
    CHtmlViewEx* m_view = nullptr;
};

TEST_F(BannerTest, PageLargerThanTheViewShowsNoScrollBars) {
    m_view->SetSilent(true);
    ASSERT_TRUE(Load(Url("/big.html")));
    const QVariantList m = Js(QStringLiteral("const e = document.documentElement;"
                                             "[innerWidth, innerHeight, e.clientWidth, e.clientHeight,"
                                             " e.scrollWidth, e.scrollHeight]"))
                               .toList();
    ASSERT_EQ(m.size(), 6);
    const int innerW = m[0].toInt(), innerH = m[1].toInt();
    EXPECT_EQ(innerW, 458);
    EXPECT_EQ(innerH, 179);
    EXPECT_GT(m[4].toInt(), innerW) << "the page is wider than the view";
    EXPECT_GT(m[5].toInt(), innerH) << "the page is taller than the view";
    // A scroll bar would take its width off the client area of the page.
    EXPECT_EQ(m[2].toInt(), innerW) << "a vertical scroll bar is shown";
    EXPECT_EQ(m[3].toInt(), innerH) << "a horizontal scroll bar is shown";
}

TEST_F(BannerTest, RightButtonPressesAndDoubleClicksNeverReachThePage) {
    m_view->SetSilent(true);
    ASSERT_TRUE(Load(Url("/big.html")));
    QWindow* window = m_window->windowHandle();
    const QPoint origin = m_view->geometry().topLeft();
    auto seen = [this] { return Js(QStringLiteral("window.seen")).toStringList(); };
    auto text = [](const QStringList& list) { return list.join(u' ').toStdString(); };

    // The page takes input a little after it shows; a left click that it sees proves that it
    // does. Until then clicks are lost, so the click is repeated until one arrives.
    bool ready = false;
    for (int attempt = 0; attempt < 90 && !ready; ++attempt) {
        QTest::mouseClick(window, Qt::LeftButton, {}, origin + QPoint(20, 90));
        ready = WaitFor([&] { return seen().contains(QStringLiteral("mousedown0@20")); }, 1000);
    }
    ASSERT_TRUE(ready) << text(seen());

    // Right press and release, a right double click, then a second left click: once that one has
    // arrived, everything sent before it has been handled too.
    QTest::mousePress(window, Qt::RightButton, {}, origin + QPoint(120, 90));
    QTest::mouseRelease(window, Qt::RightButton, {}, origin + QPoint(120, 90));
    QTest::mouseDClick(window, Qt::RightButton, {}, origin + QPoint(130, 90));
    QTest::mouseClick(window, Qt::LeftButton, {}, origin + QPoint(160, 90));
    QStringList events;
    ASSERT_TRUE(WaitFor(
        [&] {
            events = seen();
            return events.contains(QStringLiteral("mousedown0@160"));
        },
        kLoadMs))
        << text(events);
    for (const QString& type :
         {QStringLiteral("mousedown2"), QStringLiteral("dblclick2"), QStringLiteral("contextmenu2")})
        EXPECT_FALSE(events.join(u' ').contains(type)) << text(events);
}

struct DialogCase {
    const char* name;
    bool silent;
    const char* path; // page to open; null: a server that refuses connections
    bool dialogExpected;
};

class BannerDialogTest : public BannerTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(BannerDialogTest, SilentViewOpensNoDialogOfThePage) {
    const DialogCase& c = GetParam();
    DialogWatch watch;
    m_view->SetSilent(c.silent);
    QString url = c.path ? Url(c.path) : QString();
    std::unique_ptr<ServerProcess> gone;
    if (!c.path) {
        // A banner server that has gone away: its port refuses connections.
        gone = StartHttpServer(m_root.path(), QString());
        ASSERT_TRUE(gone && gone->ok());
        url = gone->base(QStringLiteral("http")) + QStringLiteral("/webClient/jsp/flash.jsp");
        gone->stop();
    }
    const bool loaded = Load(url);
    if (c.path) {
        EXPECT_TRUE(loaded);
        ASSERT_TRUE(WaitFor([&] { return m_view->title() == QLatin1String("done"); }, kLoadMs));
        if (c.silent) {
            // Every dialog answered at once as if dismissed: the script ran on to its end.
            const QVariantList answers = Js(QStringLiteral("window.answers")).toList();
            ASSERT_EQ(answers.size(), 3);
            EXPECT_EQ(answers[0].toString(), QStringLiteral("alerted"));
            EXPECT_EQ(answers[1].toBool(), false);
            EXPECT_TRUE(answers[2].isNull());
        }
    } else {
        EXPECT_FALSE(loaded);
    }
    QCoreApplication::processEvents();
    if (c.dialogExpected)
        EXPECT_TRUE(watch.seen().contains(QStringLiteral("banner says hello")))
            << watch.seen().join(u'|').toStdString();
    else
        EXPECT_TRUE(watch.seen().isEmpty()) << watch.seen().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, BannerDialogTest,
                         ::testing::Values(DialogCase{"DialogsAndScriptError", true, "/dialogs.html", false},
                                           DialogCase{"ServerGone", true, nullptr, false},
                                           DialogCase{"NotSilentShowsTheAlert", false, "/dialogs.html",
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BannerTest, NavigatesOnceOnly) {
    m_view->SetSilent(true);
    // Had the second call navigated, it would have replaced the first load before it finished.
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    m_view->Navigate(Url("/big.html"));
    m_view->Navigate(Url("/second.html"));
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }, kLoadMs));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(m_view->url().path(), QStringLiteral("/big.html"));
    m_view->Navigate(Url("/second.html"));
    EXPECT_EQ(Js(QStringLiteral("document.title")).toString(), QStringLiteral("banner"));
    EXPECT_EQ(m_view->url().path(), QStringLiteral("/big.html"));
    EXPECT_FALSE(Requested().contains(QStringLiteral("/second.html")))
        << Requested().join(u' ').toStdString();
}

} // namespace
} // namespace heyu::test
