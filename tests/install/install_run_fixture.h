// A headless installation run against real loopback servers: the manifest over FTP, packages and
// reports over HTTP (one server, whose log shows both), the installer "started" from
// <tmp>/setup.exe, TMPDIR and XDG_CONFIG_DIRS inside the test's own folder.
#pragma once

#include "install_test_env.h"
#include "loopback_peers.h"
#include "message_recorder.h"
#include "nginx_server.h"
#include "server_process.h"
#include "test_certificates.h"
#include "test_env.h"

#include "engine/settings.h"
#include "install/report_settings.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace heyu::test {

struct RunOutcome {
    std::vector<int> states;                // WM_INSTALL_STATE values, in order
    std::vector<RecordedMessage> messages;  // everything the target received, in order
    std::map<int, bool> setupHadRunAtState; // state -> whether the package had recorded its arguments
    bool finished = false;                  // a final state (0 or 1) arrived
};

class InstallRunFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The folder a run with `input` installs into: `input` with its one trailing '/'.
    static QString WithSlash(const QString& input) { return input.endsWith(u'/') ? input : input + u'/'; }

    // Where a run keeps the package it fetches (the user's cache folder), and the file that
    // says which package a partial one is part of.
    static QString CachedPackage();
    static QString CachedPackageRecord() { return CachedPackage() + ".id"; }

    QString mirrorUrl(const QString& suffix = QString()) const;
    // Starts an HTTPS mirror (nginx, certificate for 127.0.0.1 from an authority of the test's own)
    // serving the package; the downloader trusts that authority only when `trusted`. Returns the
    // package's URL there.
    QString httpsMirrorUrl(bool trusted);
    // Serves the manifest; a null md5 leaves out the [MD5] section.
    void serveManifest(const QStringList& urls, const QString& md5);
    void servePackage(const QString& relativePath, const QByteArray& bytes);
    void writeOemIni(const QByteArray& text);

    // Runs one installation into `folder` on the worker thread and waits for its final state, at
    // most `timeoutMs`.
    RunOutcome run(const QString& folder, int timeoutMs = 45000);

    std::vector<LoggedRequest> reports() const;   // requests to the report path
    std::vector<LoggedRequest> downloads() const; // every other request
    QStringList setupArgs(const QString& installedFolder) const;
    QStringList tempManifests() const;

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_tmpEnv;
    std::unique_ptr<ScopedEnv> m_xdgEnv;
    std::unique_ptr<ScopedEnv> m_cacheHomeEnv;
    std::unique_ptr<ServerProcess> m_ftp;
    std::unique_ptr<ServerProcess> m_http;
    std::unique_ptr<RefusingPort> m_refusing;
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<NginxServer> m_https;
    QByteArray m_package; // the sample setup program
    const ServerSettings m_saved = Settings();
    const QString m_savedReportBase = ReportBase();
};

} // namespace heyu::test
