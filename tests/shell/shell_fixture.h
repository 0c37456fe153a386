// A private world for one shell test: temporary folders for TMPDIR, XDG_RUNTIME_DIR,
// XDG_CONFIG_DIRS, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME, the installer's path, real servers on
// loopback (the update server over FTP, one HTTP server for the package, the statistics reports and the
// banner page), and the seams that would otherwise open boxes, quit the test's event loop or start programs.
#pragma once

#include "engine/settings.h"
#include "install/report_settings.h"
#include "server_process.h"
#include "shell/banner_settings.h"
#include "shell/folder_browser.h"
#include "shell/notification_area.h"
#include "shell/product_launcher.h"
#include "test_env.h"
#include "ui/notice_box.h"
#include "ui/question.h"
#include "ui/quit.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace heyu::test {

struct Question {
    QString text;
    QString caption;
};

struct TrayMessage {
    QString title;
    QString text;
};

class ShellFixture : public ::testing::Test {
protected:
    enum class Manifest { GoodMd5, WrongMd5 };

    void SetUp() override;
    void TearDown() override;

    // Starts the servers: the manifest names the HTTP server's package (`package`, or the sample
    // setup package when empty) with a correct or a wrong MD5 text; `rate` slows the package
    // transfer (bytes per second, 0 = full speed).
    void StartServers(Manifest manifest = Manifest::GoodMd5, int rate = 0, const QByteArray& package = {});
    // Points the settings at ports where nothing listens: every transfer fails at once.
    void UseDeadServers();

    QString Path(const QString& relative) const { return m_dir.path() + "/" + relative; }
    // The sample setup package built with the tests.
    static QString SamplePackage();
    // Request-log entries of the statistics server whose query has type=<type>.
    int ReportsOfType(int type) const;
    // Whether the banner page was requested.
    bool BannerRequested() const;

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    std::unique_ptr<ServerProcess> m_http;
    std::unique_ptr<ServerProcess> m_ftp;
    ServerSettings m_savedSettings;
    QString m_savedReportBase;
    QString m_savedBannerUrl;

    bool m_answerYes = true;
    std::vector<Question> m_questions;
    std::vector<int> m_quits;
    std::vector<QString> m_started;
    std::vector<QString> m_browseTitles;
    std::vector<QString> m_browseStarts;
    QString m_browseResult;
    // Whether the desktop has a notification area (the offscreen platform has none: tests choose).
    bool m_trayAvailable = true;
    std::vector<TrayMessage> m_trayMessages;
    std::vector<Question> m_notices; // message boxes shown, with their captions
};

} // namespace heyu::test
