/*
 * Gives each shell test surroundings of its own: a temporary folder tree, environment variables
 * pointing into it, and hooks that stand in for dialogs, tray and quitting. SetUp first aims the
 * global settings at dead addresses, so a test reaches a working server only after it calls
 * StartServers. That call serves a package, a manifest and a banner page from the temporary tree
 * and redirects the same globals. The HTTP server's log is then the evidence the counting helpers
 * read, and TearDown puts the globals back.
 */
#include "shell_fixture.h"

#include "controls/skin_images.h"
#include "install/oem_id.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QUrlQuery>

namespace heyu::test {

void ShellFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(MakePrivateFolder(Path("tmp")));
    for (const char* sub : {"run", "etc", "config", "data", "cache", "bin", "www/webClient/jsp", "ftp/Skin"})
        ASSERT_TRUE(QDir().mkpath(Path(sub)));
    m_env.push_back(std::make_unique<ScopedEnv>("TMPDIR", Path("tmp")));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", Path("etc")));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", Path("config")));
    // The installer's one-instance lock: test processes running side by side must not meet there.
    // Private, as a runtime folder must be.
    ASSERT_TRUE(QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", Path("run")));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", Path("data")));
    // Where a run keeps the package it fetches.
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", Path("cache")));
    // The oem.ini written below sits beside this pretended program path. The cached id is dropped
    // so that one read by an earlier test in the process cannot carry over.
    SetExecutablePathForTesting(Path("bin/heyu-setup"));
    ResetOemIdCacheForTesting();
    ASSERT_TRUE(WriteFile(Path("bin/oem.ini"), "[oem]\nOemID=oem42\n"));
    // Saved before UseDeadServers overwrites them, because TearDown restores from these copies.
    m_savedSettings = Settings();
    m_savedReportBase = ReportBase();
    m_savedBannerUrl = BannerUrl();
    UseDeadServers();

    SetSkinErrorReporter([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    // The hooks capture this and read the members when called, so a test can change m_answerYes
    // between two clicks and get the other answer.
    SetQuestionAsker([this](QWidget*, const QString& text, const QString& caption) {
        m_questions.push_back({text, caption});
        return m_answerYes;
    });
    // Only records the exit code, so the test's own event loop keeps running after a quit.
    SetQuitPoster([this](int code) { m_quits.push_back(code); });
    // Unlike the quit hook, this one records the program and really starts it.
    SetProductStarter([this](const QString& program) {
        m_started.push_back(program);
        return SpawnDetached(program);
    });
    SetFolderBrowser([this](QWidget*, const QString& title, const QString& startFolder) {
        m_browseTitles.push_back(title);
        m_browseStarts.push_back(startFolder);
        return m_browseResult;
    });
    SetNotificationArea({[this] { return m_trayAvailable; },
                         [this](QSystemTrayIcon& icon, const QString& title, const QString& text) {
                             EXPECT_TRUE(icon.isVisible()) << "a message from an icon that is not shown";
                             m_trayMessages.push_back({title, text});
                         }});
    SetNoticeShower([this](QWidget*, const QString& text, const QString& caption) {
        m_notices.push_back({text, caption});
    });
}

void ShellFixture::TearDown() {
    // The hooks hold a pointer to this fixture, so they must be gone before it is destroyed.
    SetNotificationArea({});
    SetNoticeShower({});
    SetFolderBrowser({});
    SetProductStarter({});
    SetQuitPoster({});
    SetQuestionAsker({});
    SetSkinErrorReporter({});
    Settings() = m_savedSettings;
    ReportBase() = m_savedReportBase;
    BannerUrl() = m_savedBannerUrl;
    SetExecutablePathForTesting(QString());
    ResetOemIdCacheForTesting();
    m_http.reset();
    m_ftp.reset();
    m_env.clear();
}

QString ShellFixture::SamplePackage() {
    return QStringLiteral(HEYU_SAMPLE_SETUP);
}

void ShellFixture::UseDeadServers() {
    // Port 9 of loopback: nothing listens there, so every connect is refused at once.
    Settings().manifestUrl = QStringLiteral("ftp://127.0.0.1:9/Skin/dlheyu.txt");
    Settings().defaultPackageUrl = QStringLiteral("http://127.0.0.1:9/heyu_setup.exe");
    ReportBase() = QStringLiteral("http://127.0.0.1:9/webClient/client/onlineDownLoadAction.do?");
    BannerUrl() = QStringLiteral("http://127.0.0.1:9/webClient/jsp/flash.jsp");
    Settings().connectTimeoutMs = 2000;
}

// An empty customPackage means the sample package. A failed assertion returns only from this
// function, so a caller has to check HasFatalFailure before it goes on.
void ShellFixture::StartServers(Manifest manifest, int rate, const QByteArray& customPackage) {
    const QByteArray package = customPackage.isEmpty() ? ReadFile(SamplePackage()) : customPackage;
    ASSERT_FALSE(package.isEmpty()) << "sample package missing: " << SamplePackage().toStdString();
    ASSERT_TRUE(WriteFile(Path("www/heyu_setup.exe"), package));
    ASSERT_TRUE(WriteFile(Path("www/webClient/jsp/flash.jsp"),
                          "<html><body style='background:#3a8ee6'>banner</body></html>"));
    QStringList extra;
    if (rate > 0)
        extra << QStringLiteral("--rate") << QString::number(rate);
    m_http = StartHttpServer(Path("www"), Path("http.log"), extra);
    ASSERT_TRUE(m_http->ok());

    // The digest is taken from the very bytes served, so a custom package matches too. The other
    // value has the same 32 hex digits but belongs to no served package.
    const QByteArray md5 = manifest == Manifest::GoodMd5
                               ? QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex()
                               : QByteArray("0123456789abcdef0123456789abcdef");
    // The manifest contains the HTTP server's address, so that server has to be running before
    // this text is built.
    const QByteArray text =
        "[DLurl]\r\n0=" + m_http->base("http").toUtf8() + "/heyu_setup.exe\r\n[MD5]\r\nMd5=" + md5 + "\r\n";
    ASSERT_TRUE(WriteFile(Path("ftp/Skin/dlheyu.txt"), text));
    m_ftp = StartFtpServer(Path("ftp"));
    ASSERT_TRUE(m_ftp->ok());

    const QString http = m_http->base("http");
    Settings().manifestUrl = m_ftp->base("ftp") + "/Skin/dlheyu.txt";
    Settings().defaultPackageUrl = http + "/heyu_setup.exe";
    ReportBase() = http + "/webClient/client/onlineDownLoadAction.do?";
    BannerUrl() = http + "/webClient/jsp/flash.jsp";
}

int ShellFixture::ReportsOfType(int type) const {
    int count = 0;
    // Each log line is parsed as a JSON object of its own. The empty piece after the last newline
    // gives an empty object, whose path does not match, so it is skipped.
    for (const QByteArray& line : ReadFile(Path("http.log")).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("path").toString() != "/webClient/client/onlineDownLoadAction.do")
            continue;
        const QUrlQuery query(entry.value("query").toString());
        // The id must be the one SetUp wrote to oem.ini, so a report with the right type but
        // another id is not counted. A report sent twice counts as 2.
        if (query.queryItemValue("type") == QString::number(type) && query.queryItemValue("oemid") == "oem42")
            ++count;
    }
    return count;
}

bool ShellFixture::BannerRequested() const {
    // The quotes are part of the search, so a longer path that merely contains this one does not
    // match.
    return ReadFile(Path("http.log")).contains("\"/webClient/jsp/flash.jsp\"");
}

} // namespace heyu::test
