// Disk faults during a whole headless run: an install folder on a disk too small for the package,
// a read-only install folder or parent, a temp folder that cannot be written.
#include "fault_fixture.h"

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
    std::function<void(FaultRunFixture&, const QString& folder)> check = nullptr;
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
        row.check(*this, folder);
}

void ReadOnly(FaultRunFixture& f, const char* dir) {
    ASSERT_TRUE(QDir().mkpath(f.path(QString::fromLatin1(dir))));
    if (!f.makeReadOnly(f.path(QString::fromLatin1(dir))))
        GTEST_SKIP() << "no read-only folder can be made here (root without a private mount namespace)";
}

constexpr qint64 kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFaultTest,
    ::testing::Values(
        // A write past the end of the disk fails and ends the transfer: the package lacks its
        // tail, the digest tells, nothing is run.
        DiskFaultRow{"PackageLargerThanTheFreeSpace",
                     "small/app",
                     [](FaultRunFixture& f) {
                         ASSERT_TRUE(QDir().mkpath(f.path("small")));
                         if (!f.mountSmallDisk(f.path("small"), "1m"))
                             GTEST_SKIP() << "a small disk needs root and a private mount namespace";
                         // The user's own folder: what the transfer left there stays to be looked at.
                         ASSERT_TRUE(QDir().mkpath(f.path("small/app")));
                         const QByteArray package = f.paddedPackage(3 * kMiB);
                         f.servePackage("mirror/heyu_setup.exe", package);
                         f.serveManifest({f.mirrorUrl()}, Md5Of(package));
                     },
                     {REPORT_MD5_MISMATCH},
                     {0},
                     false,
                     true,
                     [](FaultRunFixture& f, const QString& folder) {
                         // The first block that does not fit ends the transfer, so the file is
                         // exactly the start of the package: no block is missing and none moved up.
                         const QByteArray got = test::ReadFile(FaultRunFixture::packageIn(folder));
                         EXPECT_GT(got.size(), 0);
                         EXPECT_LE(got.size(), kMiB);
                         EXPECT_TRUE(f.m_package.startsWith(got))
                             << "the package file is no prefix of the package (" << got.size() << " bytes)";
                     }},
        // The folder exists, so the run goes as far as the download, whose file cannot be made.
        DiskFaultRow{"ReadOnlyInstallFolder",
                     "inst/app",
                     [](FaultRunFixture& f) { ReadOnly(f, "inst/app"); },
                     {},
                     {0},
                     false,
                     true,
                     [](FaultRunFixture&, const QString& folder) {
                         EXPECT_FALSE(QFile::exists(FaultRunFixture::packageIn(folder)));
                     }},
        // The folder cannot be made: the run ends before it touches the network.
        DiskFaultRow{"InstallFolderUnderReadOnlyParent",
                     "inst/app",
                     [](FaultRunFixture& f) { ReadOnly(f, "inst"); },
                     {},
                     {0},
                     false,
                     false,
                     [](FaultRunFixture& f, const QString& folder) {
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
                     [](FaultRunFixture& f, const QString&) {
                         ASSERT_EQ(f.downloads().size(), 1u);
                         EXPECT_EQ(f.downloads()[0].path, "/heyu_setup.exe");
                     }}),
    [](const ::testing::TestParamInfo<DiskFaultRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
