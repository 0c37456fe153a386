// The location page: the proposed folder (registry file or default), browsing, quitting, and the
// folder text handed to the host when the install button is clicked.
#include "page_host_widget.h"
#include "platform/registry.h"
#include "shell/install_dir.h"
#include "shell/page1.h"
#include "shell_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

// A folder tree for the folder rules, all of it the user's own (nobody's, when the test runs as
// root and checks as nobody): "plain" is a file, "locked" a folder its user may not write,
// "writable" and "groupwritable" folders others may write, "sticky" one they may write only their
// own names into.
class FolderText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("locked/inner")));
        ASSERT_TRUE(WriteFile(Path("plain"), "x"));
        const std::pair<const char*, mode_t> modes[] = {
            {"", 0755},         {"locked/inner", 0755},   {"plain", 0644},         {"locked", 0555},
            {"writable", 0777}, {"writable/inner", 0755}, {"groupwritable", 0775}, {"sticky", 01777}};
        for (const auto& [name, mode] : modes) {
            const QByteArray path = QFile::encodeName(Path(QString::fromLatin1(name)));
            const QString at = Path(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(at) || QFileInfo(at).isFile()) << name;
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0) << name;
            }
            ASSERT_EQ(::chmod(path.constData(), mode), 0) << name;
        }
        m_home = std::make_unique<ScopedEnv>("HOME", Path("home"));
    }
    void TearDown() override { ::chmod(QFile::encodeName(Path("locked")).constData(), 0755); }

public:
    QString Path(const QString& relative) const { return m_dir.path() + "/" + relative; }

protected:
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_home;
};

// Permissions only bind an ordinary user: a test run as root checks them as "nobody".
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : m_switched(::geteuid() == 0) {
        if (m_switched && (::setegid(65534) != 0 || ::seteuid(65534) != 0))
            ADD_FAILURE() << "cannot become nobody";
    }
    ~AsOrdinaryUser() {
        if (m_switched && (::seteuid(0) != 0 || ::setegid(0) != 0))
            std::abort(); // the rest of the run must not go on as another user
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool m_switched;
};

struct FolderRow {
    const char* name;
    std::function<QString(const FolderText&)> typed;
    std::function<QString(const FolderText&)> taken; // empty: refused
    const char16_t* reason = nullptr;                // part of the refusal's text
};

void PrintTo(const FolderRow& row, std::ostream* os) {
    *os << row.name;
}

class FolderRules : public FolderText, public ::testing::WithParamInterface<FolderRow> {};

TEST_P(FolderRules, TakesWhatThePersonMeansOrSaysWhyNot) {
    const FolderRow& r = GetParam();
    const QString typed = r.typed(*this);
    AsOrdinaryUser user;
    const InstallDirChoice choice = TakeInstallDir(typed);
    if (r.taken) {
        EXPECT_EQ(choice.folder, r.taken(*this));
        EXPECT_EQ(choice.problem, "");
    } else {
        EXPECT_EQ(choice.folder, "");
        EXPECT_TRUE(choice.problem.contains(QString::fromUtf16(r.reason))) << choice.problem.toStdString();
    }
}

QString Under(const FolderText& t, const QString& rest) {
    return t.Path(rest);
}

// A path of exactly `bytes` bytes in UTF-8 below the test's folder, in names of at most 200 bytes.
QString PathOfBytes(const FolderText& t, int bytes) {
    QString path = t.Path("p");
    while (path.toUtf8().size() < bytes) {
        const int left = bytes - int(path.toUtf8().size()) - 1;
        path += "/" + QString(std::min(left, 200), u'n');
    }
    return path;
}

const FolderRow kFolderRows[] = {
    {"absolute path as typed", [](auto& t) { return Under(t, "a/禾屿"); },
     [](auto& t) { return Under(t, "a/禾屿"); }},
    {"blanks around dropped", [](auto& t) { return "  " + Under(t, "a/禾屿") + " \t"; },
     [](auto& t) { return Under(t, "a/禾屿"); }},
    {"pasted line end dropped", [](auto& t) { return Under(t, "a/禾屿") + "\r\n"; },
     [](auto& t) { return Under(t, "a/禾屿"); }},
    {"blanks inside kept", [](auto& t) { return Under(t, "my apps/禾 屿"); },
     [](auto& t) { return Under(t, "my apps/禾 屿"); }},
    {"tilde slash is the home folder", [](auto&) { return QString("~/Apps/禾屿"); },
     [](auto& t) { return Under(t, "home/Apps/禾屿"); }},
    {"a lone tilde is the home folder", [](auto&) { return QString(" ~ "); },
     [](auto& t) { return Under(t, "home"); }},
    {"name of 255 bytes", [](auto& t) { return Under(t, QString(85, u'禾')); },
     [](auto& t) { return Under(t, QString(85, u'禾')); }},
    // Room for a '/' and a name of 255 bytes within the 4096 bytes of a path.
    {"path of 3839 bytes", [](auto& t) { return PathOfBytes(t, 3839); },
     [](auto& t) { return PathOfBytes(t, 3839); }},
    {"path of 3839 bytes and a separator", [](auto& t) { return PathOfBytes(t, 3839) + "/"; },
     [](auto& t) { return PathOfBytes(t, 3839) + "/"; }},
    {"relative path", [](auto&) { return QString("myapps/禾屿"); }, nullptr, u"完整"},
    {"another user's home", [](auto&) { return QString("~root/禾屿"); }, nullptr, u"完整"},
    {"tilde inside", [](auto&) { return QString("Apps/~/禾屿"); }, nullptr, u"完整"},
    {"empty", [](auto&) { return QString(); }, nullptr, u"请输入"},
    {"only blanks", [](auto&) { return QString(" \t "); }, nullptr, u"请输入"},
    {"line end inside", [](auto& t) { return Under(t, "a\nb/禾屿"); }, nullptr, u"控制字符"},
    {"escape inside", [](auto& t) { return Under(t, "a\x1b[31m"); }, nullptr, u"控制字符"},
    {"broken UTF-16", [](auto& t) { return Under(t, "a") + QChar(0xD800); }, nullptr, u"无效"},
    {"name of 258 bytes", [](auto& t) { return Under(t, QString(86, u'禾')); }, nullptr, u"文件夹名太长"},
    {"path of 3840 bytes", [](auto& t) { return PathOfBytes(t, 3840); }, nullptr, u"最多 3839 字节"},
    {"path of 4095 bytes", [](auto& t) { return PathOfBytes(t, 4095); }, nullptr, u"太长"},
    {"path of 4096 bytes", [](auto& t) { return PathOfBytes(t, 4096); }, nullptr, u"太长"},
    {"5000 characters", [](auto& t) { return PathOfBytes(t, 5000); }, nullptr, u"太长"},
    {"a file in the way", [](auto& t) { return Under(t, "plain/禾屿"); }, nullptr, u"不是文件夹"},
    {"the folder is a file", [](auto& t) { return Under(t, "plain"); }, nullptr, u"不是文件夹"},
    {"no permission on the nearest parent", [](auto& t) { return Under(t, "locked/a/禾屿"); }, nullptr,
     u"没有权限在"},
    {"existing folder not writable", [](auto& t) { return Under(t, "locked"); }, nullptr, u"没有权限写入"},
    // Others could plant a program under a name the installation starts, or move the folder away.
    {"a folder others may write", [](auto& t) { return Under(t, "writable"); }, nullptr, u"其他用户可以写入"},
    {"a new folder in a folder others may write", [](auto& t) { return Under(t, "writable/a/禾屿"); },
     nullptr, u"其他用户可以写入"},
    {"a folder its group may write", [](auto& t) { return Under(t, "groupwritable"); }, nullptr,
     u"其他用户可以写入"},
    {"a folder below one others may write", [](auto& t) { return Under(t, "writable/inner"); }, nullptr,
     u"其他用户可以写入"},
    {"a new folder in a sticky folder of one's own", [](auto& t) { return Under(t, "sticky/禾屿"); },
     [](auto& t) { return Under(t, "sticky/禾屿"); }},
    {"a sticky folder of one's own", [](auto& t) { return Under(t, "sticky"); },
     [](auto& t) { return Under(t, "sticky"); }},
    // /tmp: root's, open to all, sticky; a folder made there could be made by anyone before us.
    {"a new folder in the shared temporary folder", [](auto&) { return QString("/tmp/heyu-test-none/禾屿"); },
     nullptr, u"属于其他用户"},
};

INSTANTIATE_TEST_SUITE_P(Texts, FolderRules, ::testing::ValuesIn(kFolderRows));

TEST_F(FolderText, BrowserStartsAtTheNearestExistingFolder) {
    EXPECT_EQ(NearestExistingFolder(Path("locked/a/b/禾屿")), Path("locked"));
    EXPECT_EQ(NearestExistingFolder(" " + Path("locked") + " "), Path("locked"));
    EXPECT_EQ(NearestExistingFolder(Path("plain/禾屿")), m_dir.path()); // a file is no folder to open
    EXPECT_EQ(NearestExistingFolder("~/nothing/禾屿"), m_dir.path());   // the home folder is missing too
    EXPECT_EQ(NearestExistingFolder("myapps/禾屿"), Path("home"));
    EXPECT_EQ(NearestExistingFolder(""), Path("home"));
    EXPECT_EQ(NearestExistingFolder("/"), "/");
}

// A text that ends in the product folder starts the browser at its parent, whether that folder
// exists (left by a failed attempt) or not: choosing there gives the text's folder back.
TEST_F(FolderText, BrowserForAProductFolderStartsAtItsParent) {
    ASSERT_TRUE(QDir().mkpath(Path("open/left/禾屿")));
    EXPECT_EQ(BrowseStartFolder(Path("open/left/禾屿")), Path("open/left"));
    EXPECT_EQ(BrowseStartFolder(Path("open/left/禾屿/")), Path("open/left"));
    EXPECT_EQ(BrowseStartFolder(Path("open/new/禾屿")), Path("open"));
    EXPECT_EQ(BrowseStartFolder(Path("open/left")), Path("open/left"));
    EXPECT_EQ(BrowseStartFolder(QString::fromUtf16(u"/禾屿")), "/");
    EXPECT_EQ(AppendProductFolder(BrowseStartFolder(Path("open/left/禾屿"))), Path("open/left/禾屿"));
}

class LocationPage : public ShellFixture {
protected:
    // A page built on a stand-in host, as the main window builds it.
    CPage1* Build() {
        auto* page = new CPage1;
        page->BuildPage(&m_host.widget);
        return page;
    }
    static void SetUninstallString(const QString& value, RegistryScope scope = RegistryWriteScope()) {
        ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, QString::fromUtf16(kUninstallKey),
                                 QString::fromUtf16(kUninstallValue), value, scope));
    }
    PageHostWidget m_host;
};

TEST_F(LocationPage, ProposesTheExistingInstallationOrTheDefault) {
    const QString fallback = Path("data") + "/禾屿";
    const QString tooLong = "/" + QString(4096, u'a') + "/uninst.exe";
    const QString longest = "/" + QString(4092, u'b') + "/u"; // 4095 units: a path of this system
    const QString oneTooMany = "/" + QString(4093, u'c') + "/u";
    struct Row {
        const char* name;
        std::optional<QString> value; // nothing: no registry file at all
        QString expected;
        std::optional<QString> userValue = std::nullopt; // in the user's own file
    };
    const Row rows[] = {
        {"no key", std::nullopt, fallback},
        {"plain value", QString("/srv/apps/禾屿/uninst.exe"), "/srv/apps/禾屿"},
        {"quoted value", QString("\"/srv/apps/禾屿/uninst.exe\""), "/srv/apps/禾屿"},
        {"no separator", QString("uninst.exe"), fallback},
        {"value too long for any path", tooLong, fallback},
        {"longest value that fits", longest, longest.left(4093)},
        {"one unit too long", oneTooMany, fallback},
        {"the user's own entry first", QString("/opt/禾屿/uninst.exe"), Path("home/禾屿"),
         Path("home/禾屿/uninst.exe")},
        {"only the user's entry", std::nullopt, Path("home/禾屿"), Path("home/禾屿/uninst.exe")},
    };
    for (const Row& r : rows) {
        QFile::remove(RegistryFilePath(RegistryHive::LocalMachine, RegistryScope::System));
        QFile::remove(RegistryFilePath(RegistryHive::LocalMachine, RegistryScope::User));
        if (r.value)
            SetUninstallString(*r.value, RegistryScope::System);
        if (r.userValue)
            SetUninstallString(*r.userValue, RegistryScope::User);
        CPage1* page = Build();
        EXPECT_EQ(page->folderEdit()->text(), r.expected) << r.name;
        EXPECT_TRUE(page->IsPageVisible()) << r.name;
        delete page;
    }
}

TEST_F(LocationPage, BrowseAppendsTheProductFolderOrLeavesTheTextOnCancel) {
    CPage1* page = Build();
    const QString before = page->folderEdit()->text();
    ASSERT_TRUE(QDir().mkpath(Path("data")));

    m_browseResult = QString(); // cancelled
    QTest::mouseClick(&page->browseButton(), Qt::LeftButton);
    EXPECT_EQ(page->folderEdit()->text(), before);

    m_browseResult = "/heyu-nowhere/disk";
    QTest::mouseClick(&page->browseButton(), Qt::LeftButton);
    EXPECT_EQ(page->folderEdit()->text(), "/heyu-nowhere/disk/禾屿");

    m_browseResult = before; // the default folder itself gets a second level
    QTest::mouseClick(&page->browseButton(), Qt::LeftButton);
    EXPECT_EQ(page->folderEdit()->text(), before + "/禾屿");

    ASSERT_EQ(m_browseTitles.size(), 3u);
    EXPECT_EQ(m_browseTitles[0], "请选择安装目录:");
    // The browser opens where the box's text leads, not in the current folder.
    EXPECT_EQ(m_browseStarts, (std::vector<QString>{Path("data"), Path("data"), QDir::rootPath()}));
}

TEST_F(LocationPage, InstallSendsTheFolderOrRefusesAndStays) {
    CPage1* page = Build();
    std::vector<QString> received;
    QObject::connect(page, &CPage1::installRequested,
                     [&](const QString& installDir) { received.push_back(installDir); });
    ScopedEnv home("HOME", Path("home"));
    const QString deep = Path(QString(200, u'x') + "/" + QString(200, u'y') + "/禾屿");
    struct Row {
        QString typed, taken; // taken empty: refused
    };
    const Row rows[] = {
        {Path("opt/禾屿"), Path("opt/禾屿")},
        {" ~/Apps/禾屿\n", Path("home/Apps/禾屿")},
        {deep, deep}, // longer than the old 260 units, handed on whole
        {"", ""},
        {"myapps/禾屿", ""},
        {Path("bin/oem.ini/禾屿"), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        const std::size_t sent = received.size();
        const std::size_t notices = m_notices.size();
        const QString accepted = page->GetInstallDir();
        page->folderEdit()->setText(r.typed);
        QTest::mouseClick(&page->installButton(), Qt::LeftButton);
        if (!r.taken.isEmpty()) {
            ASSERT_EQ(received.size(), sent + 1);
            EXPECT_EQ(received.back(), r.taken);
            EXPECT_EQ(page->GetInstallDir(), r.taken);
            EXPECT_EQ(page->folderEdit()->text(), r.taken); // the box shows the folder used
            EXPECT_EQ(m_notices.size(), notices);
        } else {
            EXPECT_EQ(received.size(), sent); // the page stays
            ASSERT_EQ(m_notices.size(), notices + 1);
            EXPECT_EQ(m_notices.back().caption, "提示");
            EXPECT_FALSE(m_notices.back().text.isEmpty());
            EXPECT_EQ(page->folderEdit()->text(), r.typed);
            EXPECT_EQ(page->GetInstallDir(), accepted);
        }
    }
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
