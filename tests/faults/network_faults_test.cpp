// Network faults during a whole headless run: peers that accept and never answer, transfers cut
// in the middle over FTP and HTTP, stalls, resets in the TLS handshake, a file that changes between
// attempts, servers that cannot continue a transfer. Real servers (nginx, an FTP server) behind a
// relaying proxy that breaks the connection; home-made ones only for what those cannot do.
#include "fault_fixture.h"
#include "resetting_mirror.h"

#include "install/install_status.h"
#include "install/report.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <utility>

namespace heyu {
namespace {

using test::FaultRunFixture;
using test::Md5Of;
using test::RunOutcome;
using ::testing::IsEmpty;

struct NetworkFaultRow {
    const char* name;
    std::function<void(FaultRunFixture&)> arrange;
    std::vector<int> reports; // report types, in order
    std::vector<int> states;  // WM_INSTALL_STATE values, in order
    bool setupRan;
    std::function<void(FaultRunFixture&, const QString& folder, const RunOutcome&)> check = nullptr;
};

void PrintTo(const NetworkFaultRow& row, std::ostream* os) {
    *os << row.name;
}

class NetworkFaultTest : public FaultRunFixture, public ::testing::WithParamInterface<NetworkFaultRow> {
public:
    std::unique_ptr<test::ResettingMirror> m_resetting;
    std::unique_ptr<test::NginxServer> m_nginx;
};

constexpr qint64 kMiB = 1 << 20;

// nginx serving `package` as /mirror/heyu_setup.exe; its port.
int ServeWithNginx(NetworkFaultTest& f, const QByteArray& package) {
    EXPECT_TRUE(test::WriteFile(f.path("nginx/www/mirror/heyu_setup.exe"), package));
    f.m_nginx = std::make_unique<test::NginxServer>(f.path("nginx"));
    return f.m_nginx->ok() ? f.m_nginx->port() : 0;
}

// The cutting proxy in front of `port` with `faults`; the package's URL through it.
QString ThroughProxy(FaultRunFixture& f, int port, QStringList faults, const QString& scheme = "http") {
    faults << "--upstream" << QStringLiteral("127.0.0.1:%1").arg(port) << "--tally" << f.path("tally");
    test::ServerProcess& proxy = f.startServer("cutting_proxy.py", faults);
    EXPECT_TRUE(proxy.ok());
    return proxy.base(scheme) + "/mirror/heyu_setup.exe";
}

qint64 Relayed(const FaultRunFixture& f) {
    return test::ReadFile(f.path("tally")).trimmed().toLongLong();
}

// The install status messages of a run, as (status, detail).
std::vector<std::pair<int, qint64>> Statuses(const RunOutcome& out) {
    std::vector<std::pair<int, qint64>> statuses;
    for (const test::RecordedMessage& m : out.messages)
        if (m.message == WM_INSTALL_STATUS)
            statuses.emplace_back(int(m.wParam), qint64(m.lParam));
    return statuses;
}

bool HasStatus(const RunOutcome& out, InstallStatus status, std::optional<qint64> detail = std::nullopt) {
    for (const auto& [s, d] : Statuses(out))
        if (s == int(status) && (!detail || d == *detail))
            return true;
    return false;
}

// The bar never goes back, except right after the run said the package starts again.
void ExpectProgressNeverGoesBack(const RunOutcome& out) {
    qint64 last = 0;
    for (const test::RecordedMessage& m : out.messages) {
        if (m.message == WM_INSTALL_STATUS && m.wParam == WPARAM(InstallStatus::Restarting))
            last = 0;
        if (m.message != WM_DOWNLOAD_PROGRESS)
            continue;
        EXPECT_GE(qint64(m.lParam), last) << "the progress went back";
        last = qint64(m.lParam);
    }
}

TEST_P(NetworkFaultTest, RunEndsAsTheOutcomeRequiresAndWritesNothingElsewhere) {
    const NetworkFaultRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(row.arrange(*this));
    const QString folder = path("inst/app");
    snapshot();

    const RunOutcome out = run(folder);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, row.states);
    EXPECT_EQ(reportTypes(), row.reports);
    EXPECT_EQ(QFile::exists(folder + "/setup-args.txt"), row.setupRan);
    EXPECT_THAT(changedOutside(folder), IsEmpty());
    if (row.check)
        row.check(*this, folder, out);
}

// Every progress message announces the whole body; none claims more than that.
void ExpectProgressWithin(const RunOutcome& out, qint64 total) {
    for (const test::RecordedMessage& m : out.messages) {
        if (m.message != WM_DOWNLOAD_PROGRESS)
            continue;
        EXPECT_EQ(static_cast<qint64>(m.wParam), total);
        EXPECT_LE(static_cast<qint64>(m.lParam), total);
    }
}

// The manifest copy that the run left in the private temp folder.
qint64 ManifestCopySize(const FaultRunFixture& f) {
    const QStringList copies = f.tempManifests();
    return copies.size() == 1 ? QFileInfo(f.path("tmp/" + copies.front())).size() : -1;
}

std::vector<QString> DownloadPaths(const FaultRunFixture& f) {
    std::vector<QString> paths;
    for (const test::LoggedRequest& r : f.downloads())
        paths.push_back(r.path);
    return paths;
}

// Installed from the package served, which is gone from the cache folder afterwards.
void ExpectInstalledAndCacheEmptied(FaultRunFixture&, const QString&, const RunOutcome& out) {
    EXPECT_FALSE(QFile::exists(FaultRunFixture::CachedPackage()));
    EXPECT_FALSE(QFile::exists(FaultRunFixture::CachedPackageRecord()));
    ExpectProgressNeverGoesBack(out);
}

const std::vector<int> kInstalled{-1, 1};

INSTANTIATE_TEST_SUITE_P(
    Faults, NetworkFaultTest,
    ::testing::Values(
        // The greeting never comes: the connect phase ends the manifest fetch, the built-in URL
        // serves the package without a digest.
        NetworkFaultRow{"UpdateServerAcceptsAndNeverAnswers",
                        [](FaultRunFixture& f) {
                            test::ServerProcess& hang = f.startServer("http_server.py", {"--hang"});
                            ASSERT_TRUE(hang.ok());
                            Settings().manifestUrl = hang.base("ftp") + "/Skin/dlheyu.txt";
                            FaultRunFixture::boundTransferWaits(2);
                        },
                        {REPORT_NO_MD5},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString&, const RunOutcome&) {
                            EXPECT_EQ(ManifestCopySize(f), 0);
                            ASSERT_EQ(f.downloads().size(), 1u);
                            EXPECT_EQ(f.downloads()[0].path, "/heyu_setup.exe");
                        }},
        // The mirror takes every request and sends nothing: attempts that bring nothing back off
        // and end; the built-in URL then serves the package the manifest's digest names.
        NetworkFaultRow{"MirrorAcceptsAndNeverAnswersTheBuiltInUrlServes",
                        [](FaultRunFixture& f) {
                            test::ServerProcess& hang = f.startServer("http_server.py", {"--hang"});
                            ASSERT_TRUE(hang.ok());
                            // The user's own folder, there before the run: what the transfer left
                            // in it stays, while a folder the run made would be taken away.
                            ASSERT_TRUE(QDir().mkpath(f.path("inst/app")));
                            f.serveManifest({hang.base("http") + "/heyu_setup.exe"}, Md5Of(f.m_package));
                            FaultRunFixture::boundTransferWaits(1);
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            EXPECT_EQ(DownloadPaths(f), std::vector<QString>{"/heyu_setup.exe"});
                            EXPECT_TRUE(HasStatus(out, InstallStatus::Retrying, 1));
                            EXPECT_TRUE(HasStatus(out, InstallStatus::NextMirror, 2));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // The manifest breaks off inside the digest: every source's package is refused, once
        // reported, and none is kept to be continued.
        NetworkFaultRow{"ManifestCutInsideTheDigest",
                        [](FaultRunFixture& f) {
                            const QByteArray manifest = test::ReadFile(f.path("ftp/Skin/dlheyu.txt"));
                            const qsizetype cut = manifest.indexOf("Md5=") + 4 + 16;
                            test::ServerProcess& ftp =
                                f.startServer("ftp_server.py",
                                              {"--root", f.path("ftp"), "--cut-after", QString::number(cut)});
                            ASSERT_TRUE(ftp.ok());
                            // The user's own folder, there before the run: what the transfer left
                            // in it stays, while a folder the run made would be taken away.
                            ASSERT_TRUE(QDir().mkpath(f.path("inst/app")));
                            Settings().manifestUrl = ftp.base("ftp") + "/Skin/dlheyu.txt";
                        },
                        {REPORT_MD5_MISMATCH},
                        {0},
                        false,
                        [](FaultRunFixture& f, const QString&, const RunOutcome&) {
                            const QByteArray manifest = test::ReadFile(f.path("ftp/Skin/dlheyu.txt"));
                            EXPECT_EQ(ManifestCopySize(f), manifest.indexOf("Md5=") + 4 + 16);
                            EXPECT_EQ(DownloadPaths(f),
                                      (std::vector<QString>{"/mirror/heyu_setup.exe", "/heyu_setup.exe"}));
                            EXPECT_FALSE(QFile::exists(FaultRunFixture::CachedPackage()));
                        }},
        // Every FTP download breaks off after a third: each attempt continues with REST.
        NetworkFaultRow{"PackageCutOverFtpIsContinuedWithRest",
                        [](FaultRunFixture& f) {
                            test::ServerProcess& ftp =
                                f.startServer("ftp_server.py", {"--root", f.path("www"), "--cut-after",
                                                                QString::number(f.m_package.size() / 3 + 1)});
                            ASSERT_TRUE(ftp.ok());
                            // The user's own folder, there before the run: what the transfer left
                            // in it stays, while a folder the run made would be taken away.
                            ASSERT_TRUE(QDir().mkpath(f.path("inst/app")));
                            f.serveManifest({ftp.base("ftp") + "/mirror/heyu_setup.exe"}, Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            EXPECT_TRUE(f.downloads().empty()) << "the built-in URL was not needed";
                            EXPECT_FALSE(HasStatus(out, InstallStatus::Restarting));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // An FTP mirror that refuses REST: the package starts again from its first byte.
        NetworkFaultRow{"FtpMirrorRefusingRestStartsAgain",
                        [](FaultRunFixture& f) {
                            test::ServerProcess& ftp = f.startServer(
                                "ftp_server.py", {"--root", f.path("www"), "--no-rest", "--cut-times", "1",
                                                  "--cut-after", QString::number(f.m_package.size() / 2)});
                            ASSERT_TRUE(ftp.ok());
                            f.serveManifest({ftp.base("ftp") + "/mirror/heyu_setup.exe"}, Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            EXPECT_TRUE(f.downloads().empty());
                            EXPECT_TRUE(HasStatus(out, InstallStatus::Restarting));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // A mirror that ignores Range and resets at the same byte every time makes no progress:
        // it is left, and the built-in URL serves.
        NetworkFaultRow{"MirrorIgnoringRangeResetsEveryTime",
                        [](FaultRunFixture& f) {
                            auto& self = static_cast<NetworkFaultTest&>(f);
                            self.m_resetting =
                                std::make_unique<test::ResettingMirror>(f.m_package, f.m_package.size() / 2);
                            ASSERT_TRUE(self.m_resetting->ok());
                            f.serveManifest({self.m_resetting->url("/heyu_setup.exe")}, Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            ExpectProgressWithin(out, f.m_package.size());
                            EXPECT_TRUE(HasStatus(out, InstallStatus::Restarting));
                            EXPECT_TRUE(HasStatus(out, InstallStatus::NextMirror, 2));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // nginx through a proxy that resets the connection after every MiB: Range continues each
        // attempt where the last ended, so hardly a byte is fetched twice.
        NetworkFaultRow{"NginxCutEveryMiB",
                        [](FaultRunFixture& f) {
                            auto& self = static_cast<NetworkFaultTest&>(f);
                            self.m_package = f.paddedPackage(3 * kMiB);
                            const int port = ServeWithNginx(self, self.m_package);
                            ASSERT_GT(port, 0);
                            f.serveManifest({ThroughProxy(f, port, {"--cut-every", QString::number(kMiB)})},
                                            Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            ExpectProgressWithin(out, f.m_package.size());
                            EXPECT_FALSE(HasStatus(out, InstallStatus::Restarting));
                            // Headers aside, each byte of the package came once.
                            EXPECT_LT(Relayed(f), f.m_package.size() + 64 * 1024);
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // The file on the mirror is replaced after the first cut: If-Range sees another validator,
        // nginx sends the new file whole, and that is what is installed.
        NetworkFaultRow{"FileChangesBetweenAttempts",
                        [](FaultRunFixture& f) {
                            auto& self = static_cast<NetworkFaultTest&>(f);
                            const QByteArray before = f.paddedPackage(3 * kMiB);
                            self.m_package = f.paddedPackage(3 * kMiB + 4096);
                            const int port = ServeWithNginx(self, before);
                            ASSERT_GT(port, 0);
                            ASSERT_TRUE(test::WriteFile(f.path("nginx/next.exe"), self.m_package));
                            f.serveManifest({ThroughProxy(f, port,
                                                          {"--cut-every", QString::number(kMiB), "--faulty",
                                                           "1", "--swap", f.path("nginx/next.exe"),
                                                           f.path("nginx/www/mirror/heyu_setup.exe")})},
                                            Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            EXPECT_TRUE(HasStatus(out, InstallStatus::Restarting));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // The mirror stops sending after a MiB and holds the connection: the stall limit ends the
        // attempt, the next continues.
        NetworkFaultRow{"StallThenContinue",
                        [](FaultRunFixture& f) {
                            auto& self = static_cast<NetworkFaultTest&>(f);
                            self.m_package = f.paddedPackage(2 * kMiB);
                            const int port = ServeWithNginx(self, self.m_package);
                            ASSERT_GT(port, 0);
                            f.serveManifest(
                                {ThroughProxy(f, port,
                                              {"--stall-after", QString::number(kMiB), "--faulty", "1"})},
                                Md5Of(f.m_package));
                            FaultRunFixture::boundTransferWaits(1);
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        ExpectInstalledAndCacheEmptied},
        // The first two connections to an HTTPS mirror are reset inside the TLS handshake.
        NetworkFaultRow{"ResetDuringTheTlsHandshake",
                        [](FaultRunFixture& f) {
                            ASSERT_FALSE(f.httpsMirrorUrl(true).isEmpty());
                            f.serveManifest({ThroughProxy(f, f.m_https->port(),
                                                          {"--reset-at-hello", "--faulty", "2"}, "https")},
                                            Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            EXPECT_TRUE(HasStatus(out, InstallStatus::Retrying));
                            EXPECT_FALSE(HasStatus(out, InstallStatus::NextMirror));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }},
        // 503 twice, then the package: retried on the same mirror after a pause.
        NetworkFaultRow{
            "MirrorAnswers503ThenWorks",
            [](FaultRunFixture& f) { f.serveManifest({f.mirrorUrl("?unavailable=2")}, Md5Of(f.m_package)); },
            {REPORT_MD5_MATCH},
            kInstalled,
            true,
            [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                EXPECT_EQ(DownloadPaths(f), std::vector<QString>(3, "/mirror/heyu_setup.exe"));
                EXPECT_TRUE(HasStatus(out, InstallStatus::Retrying));
                ExpectInstalledAndCacheEmptied(f, folder, out);
            }},
        // An HTTPS mirror whose certificate does not verify is left at once for the next.
        NetworkFaultRow{"UntrustedHttpsMirrorIsLeftForTheNext",
                        [](FaultRunFixture& f) {
                            const QString untrusted = f.httpsMirrorUrl(false);
                            ASSERT_FALSE(untrusted.isEmpty());
                            f.serveManifest({untrusted, f.mirrorUrl()}, Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MATCH},
                        kInstalled,
                        true,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            EXPECT_EQ(DownloadPaths(f), std::vector<QString>{"/mirror/heyu_setup.exe"});
                            EXPECT_FALSE(HasStatus(out, InstallStatus::Retrying));
                            ExpectInstalledAndCacheEmptied(f, folder, out);
                        }}),
    [](const ::testing::TestParamInfo<NetworkFaultRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
