// Disk faults during a whole headless run: a cache folder on a disk too small for the package,
// a read-only install folder or parent, a temp folder that cannot be written.
#include "fault_fixture.h"

#include "install/install_status.h"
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
using ::testing::IsEmpty;

struct DiskFaultRow {
    const char* name;
    const char* folder; // below the test root
    // Prepares the fault; skips the test when it cannot be made here.
    std::function<void(FaultRunFixture&)> arrange;
    std::vector<int> reports;
    std::vector<int> states;
    bool setupRan;
    bool manifestFetched; // a manifest copy was left in the temp folder
    std::function<void(FaultRunFixture&, const QString& folder, const test::RunOutcome&)> check = nullptr;
};

void PrintTo(const DiskFaultRow& row, std::ostream* os) {
    *os << row.name;
}

class DiskFaultTest : public FaultRunFixture, public ::testing::WithParamInterface<DiskFaultRow> {};

TEST_P(DiskFaultTest, RunEndsAsTheOutcomeRequiresAndWritesNothingElsewhere) {
    const DiskFaultRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(row.arrange(*this));
    if (IsSkipped())
        return;
    const QString folder = path(QString::fromLatin1(row.folder));
    snapshot();

    const test::RunOutcome out = run(folder);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, row.states);
    EXPECT_EQ(reportTypes(), row.reports);
    EXPECT_EQ(QFile::exists(folder + "/setup-args.txt"), row.setupRan);
    EXPECT_EQ(tempManifests().size(), row.manifestFetched ? 1 : 0);
    EXPECT_THAT(changedOutside(folder), IsEmpty());
    if (row.check)
        row.check(*this, folder, out);
}

void ReadOnly(FaultRunFixture& f, const char* dir) {
    ASSERT_TRUE(QDir().mkpath(f.path(QString::fromLatin1(dir))));
    if (!f.makeReadOnly(f.path(QString::fromLatin1(dir))))
        GTEST_SKIP() << "no read-only folder can be made here (root without a private mount namespace)";
}

constexpr qint64 kMiB = 1 << 20;

// The cause the final state gave.
FailureCause FinalCause(const test::RunOutcome& out) {
    for (const test::RecordedMessage& m : out.messages)
        if (m.message == WM_INSTALL_STATE && m.wParam == 0)
            return FailureCause(m.lParam);
    return FailureCause::Unspecified;
}

// A 3 MiB package (served with `query`) for a cache folder on a 1 MiB disk.
void ServeOnSmallCacheDisk(FaultRunFixture& f, const QString& query) {
    if (!f.mountSmallDisk(f.path("home/cache"), "1m"))
        GTEST_SKIP() << "a small disk needs root and a private mount namespace";
    f.m_package = f.paddedPackage(3 * kMiB);
    f.servePackage("mirror/heyu_setup.exe", f.m_package);
    f.servePackage("heyu_setup.exe", f.m_package);
    f.serveManifest({f.mirrorUrl(query)}, Md5Of(f.m_package));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFaultTest,
    ::testing::Values(
        // The server announces more than the disk of the cache folder has free: the run ends
        // before the transfer, as a disk too small, and nothing of the package is written.
        DiskFaultRow{"PackageLargerThanTheFreeSpace",
                     "inst/app",
                     [](FaultRunFixture& f) { ServeOnSmallCacheDisk(f, QString()); },
                     {REPORT_MD5_MISMATCH},
                     {0},
                     false,
                     true,
                     [](FaultRunFixture&, const QString&, const test::RunOutcome& out) {
                         EXPECT_EQ(test::ReadFile(FaultRunFixture::CachedPackage()), QByteArray());
                         EXPECT_EQ(FinalCause(out), FailureCause::DiskFull);
                     }},
        // Without an announced length the disk fills during the transfer: the first block that
        // does not fit ends it, and the file is exactly the start of what was served.
        DiskFaultRow{"UnannouncedPackageLargerThanTheFreeSpace",
                     "inst/app",
                     [](FaultRunFixture& f) { ServeOnSmallCacheDisk(f, QStringLiteral("?nolength=1")); },
                     {REPORT_MD5_MISMATCH},
                     {0},
                     false,
                     true,
                     [](FaultRunFixture& f, const QString&, const test::RunOutcome& out) {
                         const QByteArray got = test::ReadFile(FaultRunFixture::CachedPackage());
                         EXPECT_GT(got.size(), 0);
                         EXPECT_LE(got.size(), kMiB);
                         EXPECT_TRUE(f.m_package.startsWith(got))
                             << "the package file is no prefix of the package served (" << got.size()
                             << " bytes)";
                         EXPECT_EQ(FinalCause(out), FailureCause::DiskFull);
                     }},
        // The setup program cannot write into the folder: it fails, after the checked package
        // started.
        DiskFaultRow{"ReadOnlyInstallFolder",
                     "inst/app",
                     [](FaultRunFixture& f) { ReadOnly(f, "inst/app"); },
                     {REPORT_MD5_MATCH},
                     {-1, 0},
                     false,
                     true},
        // The folder cannot be made: the run ends before it touches the network.
        DiskFaultRow{"InstallFolderUnderReadOnlyParent",
                     "inst/app",
                     [](FaultRunFixture& f) { ReadOnly(f, "inst"); },
                     {},
                     {0},
                     false,
                     false,
                     [](FaultRunFixture& f, const QString& folder, const test::RunOutcome&) {
                         EXPECT_FALSE(QFileInfo::exists(folder));
                         EXPECT_THAT(f.downloads(), IsEmpty());
                     }},
        // No manifest copy can be made: the built-in URL serves the package without a digest.
        DiskFaultRow{"UnwritableTempFolder",
                     "inst/app",
                     [](FaultRunFixture& f) { ReadOnly(f, "tmp"); },
                     {REPORT_NO_MD5},
                     {-1, 1},
                     true,
                     false,
                     [](FaultRunFixture& f, const QString&, const test::RunOutcome&) {
                         ASSERT_EQ(f.downloads().size(), 1u);
                         EXPECT_EQ(f.downloads()[0].path, "/heyu_setup.exe");
                     }}),
    [](const ::testing::TestParamInfo<DiskFaultRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
