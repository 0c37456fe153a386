// The location page: the proposed folder (registry file or default), browsing, quitting, and the
// folder text handed to the host when the install button is clicked.
#include "page_host_widget.h"
#include "platform/registry.h"
#include "shell/install_dir.h"
#include "shell/page1.h"
#include "shell_fixture.h"

#include <QFile>
#include <QTest>

namespace heyu::test {
namespace {

TEST(UninstallString, FolderIsTheTextBeforeTheLastSeparator) {
    struct Row {
        QString value, expected;
    };
    const Row rows[] = {
        {"/opt/禾屿/uninst.exe", "/opt/禾屿"},
        {"\"/opt/禾屿/uninst.exe\"", "/opt/禾屿"}, // enclosed in quotes: the pair goes first
        {"\"/opt/my apps/uninst.exe\"", "/opt/my apps"},
        {"\"/opt/禾屿/uninst.exe\" --remove", "\"/opt/禾屿"}, // not enclosed: taken as stored
        {"\"/opt/禾屿/uninst.exe", "\"/opt/禾屿"},            // no closing quote: taken as stored
        {"\"", ""},
        {"uninst.exe", ""}, // no separator
        {"", ""},
        {"/uninst.exe", ""},
        {"/opt/禾屿/", "/opt/禾屿"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FolderFromUninstallString(r.value), r.expected) << r.value.toStdString();
}

TEST(ProductFolder, AppendedWithOneSeparator) {
    EXPECT_EQ(AppendProductFolder("/home/u/Games"), "/home/u/Games/禾屿");
    EXPECT_EQ(AppendProductFolder("/"), "/禾屿");
    EXPECT_EQ(AppendProductFolder("/data/"), "/data/禾屿");
}

class LocationPage : public ShellFixture {
protected:
    // A page built on a stand-in host, as the main window builds it.
    CPage1* Build() {
        auto* page = new CPage1;
        page->BuildPage(&m_host.widget);
        return page;
    }
    static void SetUninstallString(const QString& value) {
        ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, QString::fromUtf16(kUninstallKey),
                                 QString::fromUtf16(kUninstallValue), value));
    }
    PageHostWidget m_host;
};

TEST_F(LocationPage, ProposesTheExistingInstallationOrTheDefault) {
    const QString fallback = Path("data") + "/禾屿";
    const QString tooLong = "/" + QString(300, u'a') + "/uninst.exe";
    // 258 units and the terminator fill the 259 units the read may use; one more does not fit.
    const QString longest = "/" + QString(255, u'b') + "/u";
    const QString oneTooMany = "/" + QString(256, u'c') + "/u";
    struct Row {
        const char* name;
        std::optional<QString> value; // nothing: no registry file at all
        QString expected;
    };
    const Row rows[] = {
        {"no key", std::nullopt, fallback},
        {"plain value", QString("/srv/apps/禾屿/uninst.exe"), "/srv/apps/禾屿"},
        {"quoted value", QString("\"/srv/apps/禾屿/uninst.exe\""), "/srv/apps/禾屿"},
        {"no separator", QString("uninst.exe"), fallback},
        {"value too long for the buffer", tooLong, fallback},
        {"longest value that fits", longest, longest.left(256)},
        {"one unit too long", oneTooMany, fallback},
    };
    for (const Row& r : rows) {
        QFile::remove(RegistryFilePath(RegistryHive::LocalMachine));
        if (r.value)
            SetUninstallString(*r.value);
        CPage1* page = Build();
        EXPECT_EQ(page->folderEdit()->text(), r.expected) << r.name;
        EXPECT_TRUE(page->IsPageVisible()) << r.name;
        delete page;
    }
}

TEST_F(LocationPage, BrowseAppendsTheProductFolderOrLeavesTheTextOnCancel) {
    CPage1* page = Build();
    const QString before = page->folderEdit()->text();

    m_browseResult = QString(); // cancelled
    QTest::mouseClick(&page->browseButton(), Qt::LeftButton);
    EXPECT_EQ(page->folderEdit()->text(), before);

    m_browseResult = "/media/disk";
    QTest::mouseClick(&page->browseButton(), Qt::LeftButton);
    EXPECT_EQ(page->folderEdit()->text(), "/media/disk/禾屿");

    m_browseResult = before; // the default folder itself gets a second level
    QTest::mouseClick(&page->browseButton(), Qt::LeftButton);
    EXPECT_EQ(page->folderEdit()->text(), before + "/禾屿");

    ASSERT_EQ(m_browseTitles.size(), 3u);
    EXPECT_EQ(m_browseTitles[0], "请选择安装目录:");
}

TEST_F(LocationPage, InstallSendsTheFolderTextToTheHost) {
    CPage1* page = Build();
    std::vector<QString> received;
    m_host.recorder.onMessage = [&](const RecordedMessage& m) {
        if (m.message == WM_SHOW_PAGE && m.wParam == 132)
            received.push_back(FromWz(reinterpret_cast<LPCWSTR>(m.lParam))); // valid only during the send
        return LRESULT{0};
    };
    const QString longText = "/" + QString(299, u'x');
    struct Row {
        QString typed, expected;
    };
    const Row rows[] = {
        {"/opt/禾屿", "/opt/禾屿"},
        {"", ""},                       // still handed on
        {longText, longText.left(259)}, // cut to the buffer
    };
    for (const Row& r : rows) {
        page->folderEdit()->setText(r.typed);
        QTest::mouseClick(&page->installButton(), Qt::LeftButton);
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), r.expected);
        EXPECT_EQ(page->GetInstallDir(), r.expected);
    }
    EXPECT_EQ(received.size(), std::size(rows));
}

TEST_F(LocationPage, CancelAsksAndQuitsOnlyOnYes) {
    CPage1* page = Build();
    m_answerYes = false;
    QTest::mouseClick(&page->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].text, "是否退出安装?");
    EXPECT_EQ(m_questions[0].caption, "询问");
    EXPECT_TRUE(m_quits.empty());

    m_answerYes = true;
    QTest::mouseClick(&page->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(m_quits, std::vector<int>{0});
    EXPECT_TRUE(m_started.empty());
    EXPECT_TRUE(m_host.recorder.messages().empty());
}

} // namespace
} // namespace heyu::test
