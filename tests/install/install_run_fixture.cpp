/*
 * Runs a whole installation against local servers and collects what it did. SetUp() points the
 * process-wide settings, environment and executable path into a temporary folder, then serves a
 * package and a manifest that names it. A test may change what is served before it calls run(),
 * which starts the worker and records its state messages. Afterwards the HTTP log, split into
 * reports and downloads, and the files left behind show what happened. TearDown() waits for the
 * workers before it puts the settings back.
 */
#include "install_run_fixture.h"

#include "install/install_driver.h"
#include "install/oem_id.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>

namespace heyu::test {

void InstallRunFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    for (const char* sub : {"xdg", "cache", "ftp/Skin", "www/mirror"})
        ASSERT_TRUE(QDir().mkpath(path(QString::fromLatin1(sub))));
    ASSERT_TRUE(MakePrivateFolder(path("tmp")));
    m_tmpEnv = std::make_unique<ScopedEnv>("TMPDIR", path("tmp"));
    m_cacheHomeEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", path("cache"));
    m_xdgEnv = std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", path("xdg"));
    SetExecutablePathForTesting(path("setup.exe"));
    // An id cached by an earlier test in this process must not carry over into this one.
    ResetOemIdCacheForTesting();

    m_ftp = StartFtpServer(path("ftp"));
    m_http = StartHttpServer(path("www"), path("http.log"));
    // The URLs below are built from the servers' addresses, so both must be up first.
    ASSERT_TRUE(m_ftp->ok() && m_http->ok());
    Settings().manifestUrl = m_ftp->base("ftp") + "/Skin/dlheyu.txt";
    Settings().defaultPackageUrl = m_http->base("http") + "/heyu_setup.exe";
    // The closing "?" puts what is appended into the query, so the logged path stays equal to
    // kReportPath, which reports() and downloads() compare with.
    ReportBase() = m_http->base("http") + kReportPath + "?";
    Settings().connectTimeoutMs = 1000;
    // The back-off's steps, shortened: what is tested is their order and bounds, not their length.
    Settings().retryFirstDelayMs = 20;
    Settings().retryMaxDelayMs = 160;

    m_package = ReadFile(SampleSetupPath());
    ASSERT_FALSE(m_package.isEmpty());
    // The same bytes lie at the built-in URL and at the mirror, so the path in downloads() tells
    // which of the two served a run.
    servePackage("heyu_setup.exe", m_package);
    servePackage("mirror/heyu_setup.exe", m_package);
    serveManifest({mirrorUrl()}, Md5Of(m_package));
}

void InstallRunFixture::TearDown() {
    // A worker may still be reading the settings and paths restored below.
    EXPECT_TRUE(WaitForInstallThreadsForTesting(60000)) << "an installation worker never ended";
    SetExecutablePathForTesting(QString());
    ResetOemIdCacheForTesting();
    Settings() = m_saved;
    ReportBase() = m_savedReportBase;
}

// Reads the variable at call time, so it names this test's cache only after SetUp() has set it.
QString InstallRunFixture::CachedPackage() {
    return qEnvironmentVariable("XDG_CACHE_HOME") + "/heyu-setup/heyusetup.exe";
}

QString InstallRunFixture::mirrorUrl(const QString& suffix) const {
    return m_http->base("http") + "/mirror/heyu_setup.exe" + suffix;
}

// Starts a TLS server beside the plain one and returns the package's URL there, or a null string
// on failure. The manifest is left as it was: the caller has to pass the URL to serveManifest().
QString InstallRunFixture::httpsMirrorUrl(bool trusted) {
    m_certificates = std::make_unique<TestCertificates>(path("tls"));
    if (!m_certificates->ok() || !m_certificates->issue("server", "IP:127.0.0.1") ||
        !WriteFile(path("nginx/www/mirror/heyu_setup.exe"), m_package))
        return QString();
    m_https = std::make_unique<NginxServer>(
        path("nginx"), QString(),
        NginxTls{m_certificates->certificate("server"), m_certificates->key("server")});
    if (!m_https->ok())
        return QString();
    Settings().caBundlePath = trusted ? m_certificates->ca() : QString();
    return m_https->base() + "/mirror/heyu_setup.exe";
}

// Numbers the URLs from 0 in list order: two of them become "0=" and "1=" lines. A null md5 leaves
// out the whole [MD5] section, while an empty but non-null one still writes "Md5=".
void InstallRunFixture::serveManifest(const QStringList& urls, const QString& md5) {
    QByteArray text = "[DLurl]\r\n";
    for (int i = 0; i < urls.size(); ++i)
        text += QByteArray::number(i) + '=' + urls[i].toUtf8() + "\r\n";
    if (!md5.isNull())
        text += "[MD5]\r\nMd5=" + md5.toUtf8() + "\r\n";
    ASSERT_TRUE(WriteFile(path("ftp/Skin/dlheyu.txt"), text));
}

// Replaces the file only. A manifest served earlier keeps its old MD5, so new bytes that should
// match need another serveManifest().
void InstallRunFixture::servePackage(const QString& relativePath, const QByteArray& bytes) {
    ASSERT_TRUE(WriteFile(path("www/" + relativePath), bytes));
}

void InstallRunFixture::writeOemIni(const QByteArray& text) {
    ASSERT_TRUE(WriteFile(path("oem.ini"), text));
}

RunOutcome InstallRunFixture::run(const QString& folder, int timeoutMs) {
    RunOutcome out;
    MessageRecorder target;
    const QString argsFile = WithSlash(folder) + "setup-args.txt";
    target.onMessage = [&](const RecordedMessage& m) -> LRESULT {
        // Notes for each state whether the setup program had already written its arguments when
        // the message came; a repeated state overwrites the earlier note.
        if (m.message == WM_INSTALL_STATE)
            out.setupHadRunAtState[static_cast<int>(static_cast<std::intptr_t>(m.wParam))] =
                QFile::exists(argsFile);
        return 0;
    };
    StartInstallThread(InstallJob{target.handle(), folder});

    const auto finalState = [&] {
        // States 0 and 1 end a run; -1, sent while the setup program runs, does not. A good run
        // thus gives states {-1, 1}.
        for (const RecordedMessage& m : target.messagesOf(WM_INSTALL_STATE))
            if (m.wParam == 0 || m.wParam == 1)
                return true;
        return false;
    };
    // On a timeout finished stays false, but the messages received so far are still returned.
    out.finished = WaitFor(finalState, timeoutMs);
    PumpEvents(50); // anything that would wrongly follow the final state
    out.messages = target.messages();
    for (const RecordedMessage& m : out.messages)
        if (m.message == WM_INSTALL_STATE)
            out.states.push_back(static_cast<int>(static_cast<std::intptr_t>(m.wParam)));
    return out;
}

std::vector<LoggedRequest> InstallRunFixture::reports() const {
    std::vector<LoggedRequest> out;
    for (const LoggedRequest& r : ReadRequestLog(path("http.log")))
        if (r.path == kReportPath)
            out.push_back(r);
    return out;
}

std::vector<LoggedRequest> InstallRunFixture::downloads() const {
    std::vector<LoggedRequest> out;
    for (const LoggedRequest& r : ReadRequestLog(path("http.log")))
        if (r.path != kReportPath)
            out.push_back(r);
    return out;
}

// The folder must end in a slash, as none is added here.
QStringList InstallRunFixture::setupArgs(const QString& installedFolder) const {
    QStringList lines = QString::fromUtf8(ReadFile(installedFolder + "setup-args.txt")).split(u'\n');
    // The newline after the last argument leaves an empty piece: "a\nb\n" splits into "a", "b" and
    // "". Only that one is dropped, so an empty last argument survives.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList InstallRunFixture::tempManifests() const {
    return QDir(path("tmp")).entryList({QStringLiteral("mdl*.tmp")}, QDir::Files);
}

} // namespace heyu::test
