// Network faults during a whole headless run: peers that accept and never answer, transfers cut
// in the middle over FTP, a mirror that resets the connection inside the body.
#include "fault_fixture.h"
#include "resetting_mirror.h"

#include "install/report.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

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
};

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
                        {-1, 1},
                        true,
                        [](FaultRunFixture& f, const QString&, const RunOutcome&) {
                            EXPECT_EQ(ManifestCopySize(f), 0);
                            ASSERT_EQ(f.downloads().size(), 1u);
                            EXPECT_EQ(f.downloads()[0].path, "/heyu_setup.exe");
                        }},
        // The mirror takes the request and sends nothing: the stall ends the transfer with an
        // empty package, which the digest rejects.
        NetworkFaultRow{"MirrorAcceptsAndNeverAnswers",
                        [](FaultRunFixture& f) {
                            test::ServerProcess& hang = f.startServer("http_server.py", {"--hang"});
                            ASSERT_TRUE(hang.ok());
                            // The user's own folder, there before the run: what the transfer left
                            // in it stays, while a folder the run made would be taken away.
                            ASSERT_TRUE(QDir().mkpath(f.path("inst/app")));
                            f.serveManifest({hang.base("http") + "/heyu_setup.exe"}, Md5Of(f.m_package));
                            FaultRunFixture::boundTransferWaits(2);
                        },
                        {REPORT_MD5_MISMATCH},
                        {0},
                        false,
                        [](FaultRunFixture&, const QString& folder, const RunOutcome& out) {
                            EXPECT_EQ(QFileInfo(FaultRunFixture::packageIn(folder)).size(), 0);
                            for (const test::RecordedMessage& m : out.messages)
                                EXPECT_NE(m.message, WM_DOWNLOAD_PROGRESS);
                        }},
        // The manifest breaks off inside the digest: the mirror is complete, its digest text a
        // prefix, so the package is refused.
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
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome&) {
                            const QByteArray manifest = test::ReadFile(f.path("ftp/Skin/dlheyu.txt"));
                            EXPECT_EQ(ManifestCopySize(f), manifest.indexOf("Md5=") + 4 + 16);
                            EXPECT_EQ(test::ReadFile(FaultRunFixture::packageIn(folder)), f.m_package);
                        }},
        NetworkFaultRow{"PackageCutOverFtp",
                        [](FaultRunFixture& f) {
                            test::ServerProcess& ftp = f.startServer(
                                "ftp_server.py", {"--root", f.path("www"), "--cut-after", "4096"});
                            ASSERT_TRUE(ftp.ok());
                            // The user's own folder, there before the run: what the transfer left
                            // in it stays, while a folder the run made would be taken away.
                            ASSERT_TRUE(QDir().mkpath(f.path("inst/app")));
                            f.serveManifest({ftp.base("ftp") + "/mirror/heyu_setup.exe"}, Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MISMATCH},
                        {0},
                        false,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome&) {
                            EXPECT_EQ(test::ReadFile(FaultRunFixture::packageIn(folder)),
                                      f.m_package.left(4096));
                        }},
        NetworkFaultRow{"MirrorResetsInsideTheBody",
                        [](FaultRunFixture& f) {
                            auto& self = static_cast<NetworkFaultTest&>(f);
                            self.m_resetting =
                                std::make_unique<test::ResettingMirror>(f.m_package, f.m_package.size() / 2);
                            ASSERT_TRUE(self.m_resetting->ok());
                            f.serveManifest({self.m_resetting->url("/heyu_setup.exe")}, Md5Of(f.m_package));
                        },
                        {REPORT_MD5_MISMATCH},
                        {0},
                        false,
                        [](FaultRunFixture& f, const QString& folder, const RunOutcome& out) {
                            const QByteArray got = test::ReadFile(FaultRunFixture::packageIn(folder));
                            EXPECT_LE(got.size(), f.m_package.size() / 2);
                            EXPECT_EQ(got, f.m_package.left(got.size()));
                            ExpectProgressWithin(out, f.m_package.size());
                        }}),
    [](const ::testing::TestParamInfo<NetworkFaultRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
