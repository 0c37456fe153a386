// The package check: the streamed digest, the digit comparison, and which outcome is reported.
#include "install_test_env.h"
#include "read_fault.h"
#include "server_process.h"
#include "test_env.h"

#include "engine/md5.h"
#include "engine/settings.h"
#include "install/oem_id.h"
#include "install/package_check.h"
#include "install/report_settings.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {
namespace {

using test::Md5Of;
using test::WriteFile;

// A xorshift generator with a fixed seed: the same size gives the same bytes on each run, and a
// shorter pattern is the beginning of a longer one. The seed must not be zero, since shifts and
// xors of zero stay zero and the file would be uniform.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

// Sizes around the read block and the 64-byte MD5 block: the streamed digest equals the one-shot
// digest of the whole file.
TEST(PackageMd5Hex, EqualsTheDigestOfTheWholeFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qsizetype block = static_cast<qsizetype>(kPackageReadBlock);
    // Zero bytes must count as a whole read, not as a failure. The sizes next to the block find a
    // lost or doubled byte at its edge, and 3 * block + 17 ends with a short read after three full
    // ones.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(1), qsizetype(64), block - 1, block, block + 1, 3 * block + 17}) {
        const QByteArray bytes = Pattern(size);
        const QString file = dir.filePath("p" + QString::number(size));
        ASSERT_TRUE(WriteFile(file, bytes));
        const PackageDigest digest = PackageMd5Hex(file);
        ASSERT_EQ(digest.read, PackageRead::Whole) << size;
        EXPECT_EQ(QString::fromStdString(digest.hex), Md5Of(bytes)) << size;
    }
}

TEST(PackageMd5Hex, WhatIsNoRegularFileIsNotOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
    // file type has to be found out without such an open.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    for (const QString& path : {dir.filePath("missing"), dir.path(), fifo}) {
        const PackageDigest digest = PackageMd5Hex(path); // a FIFO without a writer must not block
        EXPECT_EQ(digest.read, PackageRead::NotOpened) << path.toStdString();
        EXPECT_TRUE(digest.hex.empty());
    }
}

// Expected texts against the digest of "abc" (900150983cd24fb0d6963f7d28e17f72): the same 32
// digits in any case match; anything more, less or else does not.
TEST(SameMd5, ComparesTheDigitsWithoutRegardToCase) {
    const std::string actual = "900150983cd24fb0d6963f7d28e17f72";
    const std::pair<const char*, bool> rows[] = {
        {"900150983cd24fb0d6963f7d28e17f72", true},
        {"900150983CD24FB0D6963F7D28E17F72", true},
        {"900150983Cd24fB0d6963F7d28e17F72", true},
        {"900150983cd24fb0d6963f7d28e17f73", false},
        {"900150983CD24FB0D6963F7D28E17F7", false},
        {"900150983CD24FB0D6963F7D28E17F72 ", false},
        {" 900150983cd24fb0d6963f7d28e17f72", false},
        {"900150983cd24fb0d6963f7d28e17f720", false},
        {"\"900150983cd24fb0d6963f7d28e17f72\"", false},
        {"900150983cd24fb0d6963f7d28e17fG2", false},
        {"", false},
    };
    // The full-width letter tested after the loop is U+FF23. Its literal is split in two because
    // the D that follows is itself a hexadecimal digit and would be taken into the escape before
    // it.
    for (const auto& [expected, same] : rows)
        EXPECT_EQ(SameMd5(actual, QString::fromLatin1(expected)), same) << expected;
    // Full-width letters are other characters, not capitals of the digits.
    EXPECT_FALSE(SameMd5(actual, QString::fromUtf8("900150983\xEF\xBC\xA3"
                                                   "D24FB0D6963F7D28E17F72")));
}

// Runs the check against a local HTTP server whose request log shows what was reported. The report
// address, the settings, the executable path and the cached id are global to the process, so what
// SetUp changes TearDown has to put back.
class VerifyAndReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_http = test::StartHttpServer(m_dir.path(), path("http.log"));
        ASSERT_TRUE(m_http->ok());
        // The base ends with a question mark, so the query follows it directly.
        ReportBase() = m_http->base("http") + test::kReportPath + "?";
        SetExecutablePathForTesting(path("setup.exe"));
        // Comes after the path is set: an id cached by an earlier test would otherwise be reported
        // here in place of the 0 that the rows expect.
        ResetOemIdCacheForTesting();
        ASSERT_TRUE(WriteFile(path("package"), m_bytes));
    }
    void TearDown() override {
        SetExecutablePathForTesting(QString());
        ResetOemIdCacheForTesting();
        Settings() = m_saved;
        ReportBase() = m_savedReportBase;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The tests read the log as soon as VerifyAndReport returns, without waiting, so the request
    // must have been made and logged by then.
    std::vector<QString> reportQueries() const {
        std::vector<QString> out;
        for (const auto& r : test::ReadRequestLog(path("http.log")))
            out.push_back(r.query);
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<test::ServerProcess> m_http;
    const QByteArray m_bytes = Pattern(100000);
    // These copies are taken while the fixture is constructed, before SetUp overwrites the report
    // address.
    const ServerSettings m_saved = Settings();
    const QString m_savedReportBase = ReportBase();
};

// Package path and expected text are functions because the temporary directory and the digest do
// not exist yet when the table is built; the test calls them with the real values.
struct VerifyRow {
    const char* name;
    std::function<QString(const QString& dir)> package;
    std::function<QString(const QString& digest)> expected;
    bool mayRun;
    const char* report; // the query received, or null for none
};

// GoogleTest finds this by argument type and prints the row's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const VerifyRow& row, std::ostream* os) {
    *os << row.name;
}

class VerifyAndReportTable : public VerifyAndReportTest, public ::testing::WithParamInterface<VerifyRow> {};

TEST_P(VerifyAndReportTable, DecidesAndReports) {
    const VerifyRow& row = GetParam();
    const QString package = row.package(m_dir.path());
    EXPECT_EQ(VerifyAndReport(package, row.expected(Md5Of(m_bytes))), row.mayRun);
    // The whole list is compared, so a second report fails the row as well, and a null report
    // demands that nothing was sent.
    const std::vector<QString> expected =
        row.report ? std::vector<QString>{QString::fromLatin1(row.report)} : std::vector<QString>{};
    EXPECT_EQ(reportQueries(), expected);
}

QString Package(const QString& dir) {
    return dir + "/package";
}
QString Same(const QString& digest) {
    return digest;
}

// The rows tie each outcome to a report: type 1 for a match, 2 for a mismatch, 3 when no digest is
// given, and no request when the package cannot be opened. Prefix passes 31 of the 32 digits,
// which must not be enough. Row names become test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyAndReportTable,
    ::testing::Values(
        VerifyRow{"Match", Package, Same, true, "oemid=0&type=1"},
        VerifyRow{"Mismatch", Package, [](const QString&) { return Md5Of("other"); }, false,
                  "oemid=0&type=2"},
        // Windows tools print digests in capitals: the same number.
        VerifyRow{"Capitals", Package, [](const QString& d) { return d.toUpper(); }, true, "oemid=0&type=1"},
        VerifyRow{"CapitalsOfAnotherDigest", Package, [](const QString&) { return Md5Of("other").toUpper(); },
                  false, "oemid=0&type=2"},
        VerifyRow{"TrailingBlank", Package, [](const QString& d) { return d + " "; }, false,
                  "oemid=0&type=2"},
        VerifyRow{"Prefix", Package, [](const QString& d) { return d.left(31); }, false, "oemid=0&type=2"},
        // No digest known: the package is not read at all, so even a missing one may run.
        VerifyRow{"NoDigest", [](const QString& dir) { return dir + "/missing"; },
                  [](const QString&) { return QString(); }, true, "oemid=0&type=3"},
        VerifyRow{"EmptyPath", [](const QString&) { return QString(); }, Same, false, nullptr},
        VerifyRow{"CannotBeOpened", [](const QString& dir) { return dir + "/missing"; }, Same, false,
                  nullptr},
        VerifyRow{"IsAFolder", [](const QString& dir) { return dir; }, Same, false, nullptr}),
    [](const ::testing::TestParamInfo<VerifyRow>& info) { return std::string(info.param.name); });

// A read that fails part-way: what was read is not the package, so it counts as a mismatch.
TEST_F(VerifyAndReportTest, ReadFailingPartWayIsReportedAsAMismatch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the read error comes from a fanotify permission listener";
    // Three full blocks make sure that there is a second read to fail and that data is still
    // outstanding when it does.
    const QByteArray bytes = Pattern(3 * static_cast<qsizetype>(kPackageReadBlock));
    ASSERT_TRUE(WriteFile(path("big"), bytes));
    test::FailingReads fault(path("big"), 1); // the first block arrives, the second fails
    if (!fault.unavailable().isEmpty())
        GTEST_SKIP() << "no read fault: " << fault.unavailable().toStdString();

    const PackageDigest digest = PackageMd5Hex(path("big"));
    EXPECT_EQ(digest.read, PackageRead::CutShort);
    // No digest of the part that did arrive is handed out, so a caller cannot compare it by
    // mistake.
    EXPECT_TRUE(digest.hex.empty());
    EXPECT_EQ(fault.allowed(), 1);
    EXPECT_EQ(fault.refused(), 1);

    // The expected text is the true digest of the full file, so the refusal can only come from the
    // failed read and not from differing digits.
    EXPECT_FALSE(VerifyAndReport(path("big"), Md5Of(bytes)));
    EXPECT_EQ(reportQueries(), std::vector<QString>{"oemid=0&type=2"});
    // VerifyAndReport read the file again for itself and met the fault too, which raises the count
    // from one to two.
    EXPECT_EQ(fault.refused(), 2);
}

} // namespace
} // namespace heyu
