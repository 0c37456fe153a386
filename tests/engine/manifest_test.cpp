#include "engine/manifest.h"

#include "test_env.h"
#include "utf16_text.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

namespace heyu {
namespace {

using test::Utf16LeWithBom;

struct ManifestCase {
    const char* name;
    QByteArray file;
    QStringList urls; // in manifest order
    QString md5;      // shared by every entry
};
std::ostream& operator<<(std::ostream& os, const ManifestCase& c) {
    return os << c.name;
}

class ReadManifestCases : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ReadManifestCases, ListsMirrorsWithSharedMd5) {
    const ManifestCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("mdl1234.tmp");
    ASSERT_TRUE(test::WriteFile(path, c.file));

    const std::vector<MirrorEntry> entries = ReadManifest(path);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.urls.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].url, c.urls[static_cast<qsizetype>(i)]);
        EXPECT_EQ(entries[i].md5, c.md5);
        EXPECT_EQ(entries[i].latency, -1);
    }
}

// Mirrors "http://m<i>/" for i from 0 to count - 1.
QByteArray Mirrors(int count) {
    QByteArray text = "[DLurl]\n";
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(i) + "=http://m" + QByteArray::number(i) + "/\n";
    return text;
}
QStringList MirrorUrls(int count) {
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls << QStringLiteral("http://m%1/").arg(i);
    return urls;
}

const QString kLongUrl = QStringLiteral("http://h/") + QString(600, QLatin1Char('u'));
const QString kLongMd5(1100, QLatin1Char('m'));

INSTANTIATE_TEST_SUITE_P(
    Manifest, ReadManifestCases,
    ::testing::Values(
        ManifestCase{"QuotesAndBlanks",
                     "[DLurl]\r\n0 = \"http://a/p.exe\" \r\n1='ftp://b:2121/p'\r\n[MD5]\r\nMd5=ABC\r\n",
                     {"http://a/p.exe", "ftp://b:2121/p"},
                     "ABC"},
        ManifestCase{"Utf16WithBom",
                     Utf16LeWithBom("[dlurl]\r\n0=http://禾屿.example/p\r\n[md5]\r\nMD5=abc\r\n"),
                     {"http://禾屿.example/p"},
                     "abc"},
        ManifestCase{
            "StopsAtGap", "[DLurl]\n0=http://a/\n1=http://b/\n3=http://d/\n", {"http://a/", "http://b/"}, ""},
        ManifestCase{"StopsAtEmptyValue",
                     "[DLurl]\n0=http://a/\n1=\"\"\n2=http://c/\n[MD5]\nMd5=x\n",
                     {"http://a/"},
                     "x"},
        ManifestCase{"KeysOnlyInDecimalForm", "[DLurl]\n00=http://zero/\n+1=http://one/\n", {}, ""},
        ManifestCase{"LongValuesAreCut",
                     "[DLurl]\n0=" + kLongUrl.toUtf8() + "\n[MD5]\nMd5=" + kLongMd5.toUtf8() + "\n",
                     {kLongUrl.left(511)},
                     kLongMd5.left(1023)},
        // Terminal escapes (ESC, the C1 CSI U+009B), a line break for a header, a NUL: such a URL
        // ends the list as an empty one would.
        ManifestCase{"StopsAtEscape",
                     "[DLurl]\n0=http://a/\n1=http://b/\x1b[2J\n2=http://c/\n[MD5]\nMd5=x\n",
                     {"http://a/"},
                     "x"},
        ManifestCase{"StopsAtC1Control",
                     "[DLurl]\n0=http://a/\n1=http://b/\xc2\x9b"
                     "31m\n",
                     {"http://a/"},
                     ""},
        ManifestCase{"StopsAtBell", "[DLurl]\n0=http://a/\x07\n1=http://b/\n", {}, ""},
        ManifestCase{"SixtyFourMirrorsAtMost", Mirrors(100), MirrorUrls(64), ""},
        ManifestCase{"SixtyFourMirrorsExactly", Mirrors(64), MirrorUrls(64), ""},
        // The second mirror stands beyond the first MiB, after a long comment line.
        ManifestCase{"ReadNoFurtherThanOneMebibyte",
                     "[DLurl]\n0=http://a/\n;" + QByteArray(1 << 20, 'x') + "\n1=http://b/\n",
                     {"http://a/"},
                     ""},
        ManifestCase{"Md5WithoutMirrors", "[MD5]\nMd5=abc\n", {}, ""}, ManifestCase{"Empty", "", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Manifest, MissingFileListsNoMirror) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ReadManifest(dir.filePath("missing.txt")).empty());
    EXPECT_TRUE(ReadManifest(QString()).empty());
}

} // namespace
} // namespace heyu
