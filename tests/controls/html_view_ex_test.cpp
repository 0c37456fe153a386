// The banner view against pages from real servers on loopback (nginx; the test server for a page
// without end and a server that never answers): the sample page with its picture, text and link,
// no scroll bars, no right button, links to the user's browser, one navigation, silence on every
// failure, an animated GIF, and hostile pages that may not stall the window or take its memory.
#include "banner_gif.h"
#include "controls/html_view_ex.h"
#include "controls_fixture.h"
#include "nginx_server.h"
#include "server_process.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace heyu::test {
namespace {

// Upper bound for one load. The wait ends as soon as the page's outcome arrives, so the full 30
// seconds pass only when no outcome comes at all.
constexpr int kPageMs = 30000;

// Records what the user's web browser would have been asked to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so the string must match the slot `open(const QUrl&)`
    // below. `file` and `ftp` are registered too: a link of those kinds that did get opened is
    // then recorded here instead of reaching the desktop.
    BrowserStandIn() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("ftp"), this, "open");
    }
    // URL handlers belong to the whole process. Left registered, they would still name this object
    // after its end, and a later test's click would be sent to it.
    ~BrowserStandIn() override {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// The CRC-32 that PNG puts at the end of each chunk, bit by bit: all ones to start with,
// complemented at the end. `0u - (crc & 1u)` is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied without a branch. The four bytes "IEND" give 0xae426082.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        // Where `char` is signed, a byte of 0x80 or more would be sign-extended and flip the upper
        // 24 bits as well; the cast keeps it to the low eight.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header declares `side` x `side` pixels of 8-bit RGBA, followed by a few bytes of
// image data and its end.
QByteArray PngHeaderOnly(int side) {
    // PNG stores its numbers with the highest byte first, whatever the machine's own order: 60000
    // is 0x0000ea60 and becomes 00 00 ea 60.
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    // The length counts the data alone, while the checksum covers the type and the data. An empty
    // chunk such as IEND thus has length 0 but still a checksum over its four type letters.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(Crc32(body));
    };
    // 4 + 4 + 5 = 13 bytes, the length PNG demands of this chunk. The explicit 5 is needed because
    // the literal holds zero bytes, at which a plain C string would end.
    const QByteArray ihdr = be32(quint32(side)) + be32(quint32(side)) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The whole file is 8 + 25 + 20 + 12 = 65 bytes, however large the side it declares. At 60000
    // a side, four bytes a pixel would come to 14.4 GB once decoded.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", QByteArray());
}

// Gives each test its own folder, nginx, window and view, so access logs and the view's single
// navigation are not shared between tests. The view is created with the window as its parent,
// hence the plain pointer; a test that deletes the view earlier must clear `m_view`.
class BannerViewTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up and keeps the test body from running, so the tests may
    // use the server, window and view without checking them again.
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        // The demo site's sample banner at the path the installer asks for, with its pictures.
        for (const char* name : {"flash.html", "scene.png", "scene@2x.png"}) {
            // The macro is joined to "/" by the compiler as adjacent literals, so HEYU_DEMO_SITE
            // has to be a string literal itself.
            QFile source(QStringLiteral(HEYU_DEMO_SITE "/") + QLatin1String(name));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
            // Only the page is renamed, to flash.jsp. The pictures keep their names and lie in the
            // same folder, because the page's relative links to them are resolved against its
            // address.
            ASSERT_TRUE(WriteFile(Www(QLatin1String(name) == QLatin1String("flash.html")
                                          ? QStringLiteral("webClient/jsp/flash.jsp")
                                          : QStringLiteral("webClient/jsp/") + QLatin1String(name)),
                                  source.readAll()));
        }
        // The first rule redirects to itself without end, for the RedirectLoop case. The second
        // answers any path under /many/ with the one file dot.png, so a page can name many
        // different pictures, each with its own line in the log, without a file for each. Until a
        // test writes dot.png the answer is 404.
        m_nginx = std::make_unique<NginxServer>(
            m_work.path(), QStringLiteral("location = /loop.html { return 302 /loop.html; }\n"
                                          "location ~ ^/many/ { try_files /dot.png =404; }\n"));
        ASSERT_TRUE(m_nginx->ok());

        // The failure tests look for this same colour in the view's place; change both together.
        m_window = std::make_unique<Stage>(QColor(0x12, 0x34, 0x56), QSize(460, 302));
        m_view = new CHtmlViewEx(m_window.get());
        // 458 x 179 is the size the tests measure pages against, and the points they click or drag
        // through are chosen to suit it.
        m_view->setGeometry(1, 42, 458, 179);
        ASSERT_TRUE(m_window->ShowAndWait());
    }

    QString Www(const QString& path) const { return m_work.filePath(QStringLiteral("www/") + path); }
    QString Url(const QString& path) const { return m_nginx->base() + path; }

    // Navigates and waits for the outcome: whether the page was shown.
    bool Load(const QString& url) {
        // The spy must exist before Navigate, or an outcome reported during that call would be
        // missed.
        QSignalSpy finished(m_view, &CHtmlViewEx::pageFinished);
        m_view->Navigate(url);
        // `wait` counts only signals that arrive while it runs. If the outcome came before it,
        // `wait` returns false after its time although the spy holds the signal, so the list is
        // checked too.
        if (!finished.wait(kPageMs) && finished.isEmpty())
            return false;
        return finished.first().first().toBool();
    }

    // The paths nginx was asked for, in order; waits until at least `expected` are logged.
    QStringList Requested(int expected = 0) const {
        // Reads the log afresh at each call. In a line with "GET /big.html HTTP/1.1" the path
        // starts five characters after the quote and ends at the next blank, giving /big.html.
        // Lines without a GET are passed over.
        auto paths = [this] {
            QStringList out;
            for (const QByteArray& line :
                 ReadFile(m_work.filePath(QStringLiteral("logs/access.log"))).split('\n'))
                if (const int at = line.indexOf("\"GET "); at >= 0)
                    out << QString::fromUtf8(line.mid(at + 5, line.indexOf(' ', at + 5) - at - 5));
            return out;
        };
        // nginx logs a request once it has finished with it, which may be after the page is shown.
        // Running out of time is not reported here: the shorter list makes the caller's comparison
        // fail. With `expected` 0 there is nothing to wait for.
        WaitFor([&] { return paths().size() >= expected; }, 5000);
        return paths();
    }

    // The name is the one written in the page, not a full address. A picture the document does not
    // hold comes back as a null image, which is how tests see that it was not taken.
    QImage Resource(const QString& name) const {
        return m_view->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    }

    // A page of one big link at the view's top left.
    void WriteLinkPage(const QString& path, const QString& href) {
        // The 60-pixel type makes the link large enough to lie under the point (30, 40) that the
        // tests click. An ASSERT leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(
            WriteFile(Www(path), QStringLiteral("<html><body><p style=\"font-size:60px\"><a href=\"%1\">"
                                                "LINK</a></p></body></html>")
                                     .arg(href)
                                     .toUtf8()));
    }

    // Declared first and so destroyed last: nginx, which works in this folder, is gone before the
    // folder is removed.
    QTemporaryDir m_work;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<Stage> m_window;
    CHtmlViewEx* m_view = nullptr;
};

TEST_F(BannerViewTest, TheSamplePageShowsItsPictureTextAndLinkToAScreenReaderToo) {
    ASSERT_TRUE(Load(Url(QStringLiteral("/webClient/jsp/flash.jsp"))));
    EXPECT_TRUE(m_view->pageShown());
    const QImage scene = Resource(QStringLiteral("scene.png"));
    ASSERT_FALSE(scene.isNull());
    EXPECT_EQ(scene.deviceIndependentSize().toSize(), QSize(200, 179));
    // On this screen of ratio 1 the plain picture is fetched, not its 2x variant.
    EXPECT_EQ(Requested(2), (QStringList{QStringLiteral("/webClient/jsp/flash.jsp"),
                                         QStringLiteral("/webClient/jsp/scene.png")}));

    // The text is read through Qt's accessibility interface, the way a screen reader gets it,
    // rather than from the document. Either pointer may be null for a widget without such support,
    // hence the two checks before use.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(m_view);
    ASSERT_NE(access, nullptr);
    ASSERT_NE(access->textInterface(), nullptr);
    const QString text = access->textInterface()->text(0, access->textInterface()->characterCount());
    for (const char16_t* words : {u"禾屿", u"一座小岛，满屋好友。", u"语音聊天室", u"了解禾屿"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(words))) << text.toStdString();
}

TEST_F(BannerViewTest, APageLargerThanTheViewShowsNoScrollBarsAndNeverScrolls) {
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("big.html")),
                          "<table width=\"2000\" height=\"1500\" bgcolor=\"#3366cc\"><tr><td>"
                          "<p>big</p></td></tr></table>"));
    ASSERT_TRUE(Load(Url(QStringLiteral("/big.html"))));
    EXPECT_GT(m_view->document()->size().width(), 458);
    EXPECT_GT(m_view->document()->size().height(), 179);
    EXPECT_FALSE(m_view->verticalScrollBar()->isVisible());
    EXPECT_FALSE(m_view->horizontalScrollBar()->isVisible());
    // Hidden scroll bars alone would not prove this: a frame or a reserved margin could still make
    // the viewport smaller than the view.
    EXPECT_EQ(m_view->viewport()->geometry(), m_view->rect()) << "a scroll bar or border takes room";

    // Neither the wheel nor a drag across the page moves it.
    QWheelEvent wheel(QPointF(200, 90), m_view->mapToGlobal(QPointF(200, 90)), QPoint(), QPoint(0, -480),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent directly, so it is handled before the next line and the event may live on the stack.
    // -480 is four notches of 120 towards the page's end.
    QApplication::sendEvent(m_view->viewport(), &wheel);
    // The drag starts inside, touches the last pixel (457, 178) and goes on outside, where a text
    // view would normally begin to scroll along with the selection.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, QPoint(400, 170));
    QTest::mouseMove(m_view->viewport(), QPoint(457, 178));
    QTest::mouseMove(m_view->viewport(), QPoint(500, 400));
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, QPoint(500, 400));
    // Scrolling during a drag is usually driven by a timer; the wait gives one left running the
    // chance to show itself.
    QTest::qWait(100);
    EXPECT_EQ(m_view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(m_view->horizontalScrollBar()->value(), 0);
}

TEST_F(BannerViewTest, RightButtonPressesAndDoubleClicksNeverReachThePage) {
    BrowserStandIn browser;
    ASSERT_NO_FATAL_FAILURE(WriteLinkPage(QStringLiteral("link.html"), QStringLiteral("/target.html")));
    ASSERT_TRUE(Load(Url(QStringLiteral("/link.html"))));
    const QPoint onLink(30, 40);
    QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, onLink);
    QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, onLink);
    QTest::mouseDClick(m_view->viewport(), Qt::RightButton, {}, onLink);
    // Lets queued events run, so that a menu opened through the event loop would be visible to the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a context menu opened";
    EXPECT_TRUE(browser.opened.isEmpty());
    // The left button does reach it.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, onLink);
    // This also shows that `onLink` really lies on the link; without it, the silence after the
    // right button would prove nothing.
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(Url(QStringLiteral("/target.html")))});
}

// One link and what a click on it must open. `name` becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores.
struct LinkCase {
    const char* name;
    const char* href;
    const char* opened; // null: nothing opens; starting with '/': on the page's server
};

class BannerLinkTest : public BannerViewTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(BannerLinkTest, AClickOpensWebAddressesInTheUsersBrowserAndLeavesThePageAsItIs) {
    const LinkCase& c = GetParam();
    BrowserStandIn browser;
    ASSERT_NO_FATAL_FAILURE(WriteLinkPage(QStringLiteral("dir/link.html"), QString::fromUtf8(c.href)));
    ASSERT_TRUE(Load(Url(QStringLiteral("/dir/link.html"))));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(30, 40));
    QList<QUrl> expected;
    // Relative links are resolved against the page at /dir/link.html: "more.html" must open
    // /dir/more.html on nginx, and "/" the server's root.
    if (c.opened)
        expected << QUrl(c.opened[0] == '/' ? Url(QString::fromUtf8(c.opened)) : QString::fromUtf8(c.opened));
    EXPECT_EQ(browser.opened, expected);
    // The banner stays on its page: one navigation only.
    EXPECT_EQ(m_view->pageUrl().path(), QStringLiteral("/dir/link.html"));
    // A click that made the view itself follow the link to nginx would add a second line to the
    // log.
    EXPECT_EQ(Requested(1).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, BannerLinkTest,
                         ::testing::Values(LinkCase{"Relative", "more.html", "/dir/more.html"},
                                           LinkCase{"FromTheRoot", "/", "/"},
                                           LinkCase{"Https", "https://www.heyu.example/news?a=1",
                                                    "https://www.heyu.example/news?a=1"},
                                           LinkCase{"LocalFile", "file:///etc/passwd", nullptr},
                                           LinkCase{"Script", "javascript:alert(1)", nullptr},
                                           LinkCase{"Ftp", "ftp://127.0.0.1/x", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tries a second address twice: while the first page is still on its way, and again after it has
// arrived. Both must be ignored, with no second outcome and no request for second.html.
TEST_F(BannerViewTest, NavigatesOnceOnly) {
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("first.html")), "<p>first</p>"));
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("second.html")), "<p>second</p>"));
    QSignalSpy finished(m_view, &CHtmlViewEx::pageFinished);
    m_view->Navigate(Url(QStringLiteral("/first.html")));
    m_view->Navigate(Url(QStringLiteral("/second.html")));
    ASSERT_TRUE(finished.wait(kPageMs));
    m_view->Navigate(Url(QStringLiteral("/second.html")));
    // A wrongly started load would need time to finish; the pause lets its signal reach the spy
    // before the count.
    QTest::qWait(300);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(m_view->pageUrl().path(), QStringLiteral("/first.html"));
    EXPECT_TRUE(m_view->toPlainText().contains(QStringLiteral("first")));
    EXPECT_EQ(Requested(1), QStringList{QStringLiteral("/first.html")});
}

struct FailureCase {
    const char* name;
    const char* url; // "gone": a server that has gone away; "/...": on nginx; else as it is
};

class BannerFailureTest : public BannerViewTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BannerFailureTest, ShowsTheWindowsBackgroundAndNoDialog) {
    const FailureCase& c = GetParam();
    QString url = QString::fromUtf8(c.url);
    std::unique_ptr<ServerProcess> gone;
    if (url == QLatin1String("gone")) {
        // Starting a real server and stopping it yields an address that was valid a moment ago and
        // where nothing listens any more. The address is read while the server still runs.
        gone = StartHttpServer(m_work.path(), QString());
        ASSERT_TRUE(gone && gone->ok());
        url = gone->base(QStringLiteral("http")) + QStringLiteral("/webClient/jsp/flash.jsp");
        gone->stop();
    } else if (url.startsWith(u'/')) {
        url = Url(url);
    }
    EXPECT_FALSE(Load(url));
    EXPECT_FALSE(m_view->pageShown());
    // Looks through the whole application's top-level windows, since a message box need not be a
    // child of the view or of the test's window.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_TRUE(w == m_window.get() || !w->isVisible()) << w->metaObject()->className();
    // Pending paints are carried out first, so the pixels compared are those drawn after the
    // failure.
    ASSERT_TRUE(m_window->FlushPaints());
    EXPECT_TRUE(AllPixels(Shown(m_view), QColor(0x12, 0x34, 0x56)));
}

INSTANTIATE_TEST_SUITE_P(Failures, BannerFailureTest,
                         ::testing::Values(FailureCase{"ServerGone", "gone"},
                                           FailureCase{"NotFound", "/webClient/jsp/none.jsp"},
                                           FailureCase{"LocalFile", "file:///etc/hostname"},
                                           FailureCase{"NoUrl", ""},
                                           FailureCase{"RedirectLoop", "/loop.html"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is the delay between frames in hundredths of a second: 5 is 50 ms, 0 means the
// file gives none.
class BannerGifTest : public BannerViewTest, public ::testing::WithParamInterface<int> {};

// With its own delay, and with none at all (then at the view's own pace).
TEST_P(BannerGifTest, AnAnimatedGifPlaysAndLoops) {
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("anim.gif")),
                          SolidFramesGif(QSize(40, 30), {qRgb(255, 0, 0), qRgb(0, 0, 255)}, GetParam())));
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("anim.html")), "<p><img src=\"anim.gif\"></p>"));
    ASSERT_TRUE(Load(Url(QStringLiteral("/anim.html"))));
    ASSERT_EQ(Resource(QStringLiteral("anim.gif")).size(), QSize(40, 30));
    // The mask drops the alpha byte, leaving plain RGB to compare. Each frame is one solid colour,
    // so any pixel inside tells which frame is current.
    auto colour = [&] { return Resource(QStringLiteral("anim.gif")).pixel(5, 5) & 0xffffff; };
    // Red is the first frame and blue the second. Seeing blue proves that the animation advances;
    // seeing red after it proves that it starts over.
    EXPECT_TRUE(WaitFor([&] { return colour() == 0x0000ff; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return colour() == 0xff0000; }, 5000)) << "it loops";
    // The document's picture could change without a repaint, so the colour is looked for in the
    // painted view as well.
    EXPECT_TRUE(
        WaitForShown(m_view, [](const QImage& shown) { return shown.pixel(5, 5) == qRgb(0, 0, 255); }));
}

INSTANTIATE_TEST_SUITE_P(Delays, BannerGifTest, ::testing::Values(5, 0),
                         [](const auto& info) { return "Centiseconds" + std::to_string(info.param); });

// Hostile pages: each ends with the page shown or not, in the window's own time, and the window
// goes on meanwhile.
TEST_F(BannerViewTest, APageWithoutEndIsNotShown) {
    auto endless = StartHttpServer(m_work.path(), QString());
    ASSERT_TRUE(endless && endless->ok());
    EXPECT_FALSE(Load(endless->base(QStringLiteral("http")) + QStringLiteral("/_endless")));
}

// A small real picture, so that a fetch of it succeeds and decodes. The buffer must be open for
// writing before `save` can fill `bytes`.
QByteArray DotPng() {
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    return bytes;
}

// Each picture gets its own name, from many/0.png to many/(count - 1).png, so one answer cannot
// serve for several of them.
QByteArray ManyPictures(int count) {
    QByteArray page = "<p>";
    for (int i = 0; i < count; ++i)
        page += "<img src=\"many/" + QByteArray::number(i) + ".png\">";
    return page + "</p>";
}

// One request for the page and fifteen for pictures make sixteen. Counting from 0, many/14.png is
// the last one fetched and many/15.png the first left out.
TEST_F(BannerViewTest, OfFortyPicturesTheFirstFifteenAreFetchedSixteenRequestsInAll) {
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("dot.png")), DotPng()));
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("forty.html")), ManyPictures(40)));
    ASSERT_TRUE(Load(Url(QStringLiteral("/forty.html"))));
    // `Requested(16)` returns once sixteen lines are there; the pause before it gives a
    // seventeenth request time to be logged and break the count.
    QTest::qWait(200);
    EXPECT_EQ(Requested(16).size(), 16);
    EXPECT_FALSE(Resource(QStringLiteral("many/14.png")).isNull());
    EXPECT_TRUE(Resource(QStringLiteral("many/15.png")).isNull());
}

// The page is made by a function, called only when its test runs, so large pages are not built
// while the cases are registered. Lambdas without captures convert to this pointer type.
struct HeavyPageCase {
    const char* name;
    QByteArray (*html)();
};

class BannerHeavyPageTest : public BannerViewTest, public ::testing::WithParamInterface<HeavyPageCase> {};

// Pages that Qt's rich text would take seconds or minutes to read or lay out are not shown, and
// nothing they name is fetched.
TEST_P(BannerHeavyPageTest, IsNotShownAndFetchesNothingMore) {
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("dot.png")), DotPng()));
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("heavy.html")), GetParam().html()));
    EXPECT_FALSE(Load(Url(QStringLiteral("/heavy.html"))));
    // Gives a late picture request time to reach the log, which must hold the page alone.
    QTest::qWait(200);
    EXPECT_EQ(Requested(1), QStringList{QStringLiteral("/heavy.html")});
}

// Each case is heavy in its own way: number of pictures, depth of nesting, size of type, size of a
// drawn picture, number of tags. Repeating the opening tags 20 times before the closing ones puts
// the tables inside each other, not in a row. The last page is only 40,000 bytes long, so its
// 10,000 tags are what counts.
INSTANTIATE_TEST_SUITE_P(
    Pages, BannerHeavyPageTest,
    ::testing::Values(
        HeavyPageCase{"TenThousandPictures", [] { return ManyPictures(10000); }},
        HeavyPageCase{"TablesTwentyDeep",
                      [] {
                          return QByteArray("<table><tr><td>x").repeated(20) +
                                 QByteArray("</td></tr></table>").repeated(20) + "<img src=\"dot.png\">";
                      }},
        HeavyPageCase{"HugeType",
                      [] { return QByteArray("<p style=\"font-size:5000px\">x<img src=\"dot.png\"></p>"); }},
        HeavyPageCase{"PictureDrawnHuge",
                      [] { return QByteArray("<img src=\"dot.png\" width=\"100000\" height=\"100000\">"); }},
        HeavyPageCase{"ManyTags", [] { return QByteArray("<b>x</b>").repeated(5000); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct HugePictureCase {
    const char* name;
    QByteArray (*bytes)();
};

class BannerHugePictureTest : public BannerViewTest, public ::testing::WithParamInterface<HugePictureCase> {};

// Unlike the heavy pages, this page is still shown: only the picture is left out and the text
// stays. The file is served as "huge", with no extension to tell its format.
TEST_P(BannerHugePictureTest, APictureDeclaringSixtyThousandPixelsASideIsNeverDecoded) {
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("huge")), GetParam().bytes()));
    ASSERT_TRUE(WriteFile(Www(QStringLiteral("huge.html")), "<p>text<img src=\"huge\"></p>"));
    ASSERT_TRUE(Load(Url(QStringLiteral("/huge.html"))));
    EXPECT_TRUE(Resource(QStringLiteral("huge")).isNull());
    EXPECT_TRUE(m_view->toPlainText().contains(QStringLiteral("text")));
}

INSTANTIATE_TEST_SUITE_P(Headers, BannerHugePictureTest,
                         ::testing::Values(HugePictureCase{"Png", [] { return PngHeaderOnly(60000); }},
                                           HugePictureCase{
                                               "Gif", [] { return GifHeaderOnly(QSize(60000, 60000)); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BannerViewTest, AServerThatNeverAnswersEndsWithTheBannersTimeWhileTheWindowGoesOn) {
    auto silent = StartHttpServer(m_work.path(), QString(), {QStringLiteral("--hang")});
    ASSERT_TRUE(silent && silent->ok());
    BannerLimits limits;
    // Short enough for a quick test and far below `kPageMs`, so the view's own limit ends the
    // load. It is set before Navigate, so that it holds for this one load.
    limits.totalTime = std::chrono::milliseconds(1500);
    m_view->SetLimits(limits, BannerPageLimits{});
    int ticks = 0;
    QTimer tick;
    // Load waits in an event loop on this same thread, so the timer can tick only while that
    // thread is free. At 20 ms a tick, 1500 ms allow about 75; asking for more than 10 leaves room
    // for a slow machine.
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    EXPECT_FALSE(Load(silent->base(QStringLiteral("http")) + QStringLiteral("/webClient/jsp/flash.jsp")));
    // The window's thread ran its timers all along: Navigate returned at once.
    EXPECT_GT(ticks, 10);
}

TEST_F(BannerViewTest, AViewGoneBeforeItsPageArrivesIsNotReached) {
    auto silent = StartHttpServer(m_work.path(), QString(), {QStringLiteral("--hang")});
    ASSERT_TRUE(silent && silent->ok());
    m_view->Navigate(silent->base(QStringLiteral("http")) + QStringLiteral("/flash.jsp"));
    // Deleted while its request is still open. A deleted widget takes itself off its parent's
    // list, so the window will not delete it a second time.
    delete m_view;
    m_view = nullptr;
    // The fetch is cancelled and ends; nothing is posted to the view that is gone.
    QTest::qWait(500);
    // Nothing is left to compare: the test passes by getting here, after the event loop has run
    // for half a second without the deleted view.
    SUCCEED();
}

} // namespace
} // namespace heyu::test

#include "html_view_ex_test.moc"
