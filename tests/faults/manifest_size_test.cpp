// Oversized manifests in a whole headless run: 50 MB of junk, and 100,000 mirrors of which the
// 64th answers.
//
// No more than the manifest's first MiB is fetched and read, and no more than its first 64 mirrors
// are probed, so neither memory nor the number of connect targets follows what the sender wrote.
#include "fault_fixture.h"

#include "engine/manifest.h"
#include "install/report.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QFileInfo>

#include <cstdint>

namespace heyu {
namespace {

using test::FaultRunFixture;
using test::Md5Of;
using ::testing::IsEmpty;

using ManifestSizeTest = FaultRunFixture;

// The slowest runs of the fault suite, in a sanitizer build on a busy machine above all.
constexpr int kRunLimitMs = 150000;

TEST_F(ManifestSizeTest, FiftyMegabytesOfJunkFallBackToTheBuiltInUrl) {
    constexpr qsizetype kSize = 50 * 1000 * 1000;
    QByteArray junk(kSize, Qt::Uninitialized);
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (qsizetype i = 0; i < kSize; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        junk[i] = static_cast<char>(x);
    }
    ASSERT_TRUE(test::WriteFile(path("ftp/Skin/dlheyu.txt"), junk));
    // The size is under test here, not the manifest's time limit: a sanitizer build on a busy
    // machine may take longer than that for 50 MB.
    Settings().manifestTimeLimitS = kRunLimitMs / 1000;
    const QString folder = path("inst/app");
    snapshot();

    const test::RunOutcome out = run(folder, kRunLimitMs);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_NO_MD5});
    ASSERT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].path, "/heyu_setup.exe");
    ASSERT_EQ(tempManifests().size(), 1);
    EXPECT_EQ(QFileInfo(path("tmp/" + tempManifests().front())).size(), kManifestSizeCap);
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

TEST_F(ManifestSizeTest, OfHundredThousandMirrorsTheSixtyFourthIsTheLastProbed) {
    constexpr int kMirrors = 100'000;
    m_refusing = std::make_unique<test::RefusingPort>();
    test::ConnectCounter beyond;
    ASSERT_TRUE(beyond.ok());
    QStringList urls;
    urls.reserve(kMirrors);
    for (int i = 0; i < kManifestMirrorCap - 1; ++i)
        urls << m_refusing->url("http", QStringLiteral("m%1/heyu_setup.exe").arg(i));
    urls << mirrorUrl();
    while (urls.size() < kMirrors)
        urls << beyond.url("http", QStringLiteral("/b%1/heyu_setup.exe").arg(urls.size()));
    // [MD5] first: the list runs on for some 5 MB, past the first MiB that is read.
    QByteArray text = "[MD5]\r\nMd5=" + Md5Of(m_package).toUtf8() + "\r\n[DLurl]\r\n";
    for (int i = 0; i < urls.size(); ++i)
        text += QByteArray::number(i) + '=' + urls[i].toUtf8() + "\r\n";
    ASSERT_GT(text.size(), kManifestSizeCap);
    ASSERT_TRUE(test::WriteFile(path("ftp/Skin/dlheyu.txt"), text));
    Settings().manifestTimeLimitS = kRunLimitMs / 1000; // as above: the size is under test
    const QString folder = path("inst/app");
    snapshot();

    const test::RunOutcome out = run(folder, kRunLimitMs);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_MD5_MATCH});
    ASSERT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].path, "/mirror/heyu_setup.exe");
    EXPECT_FALSE(QFile::exists(CachedPackage())) << "the package is removed once installed";
    EXPECT_EQ(beyond.connections(), 0);
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

} // namespace
} // namespace heyu
