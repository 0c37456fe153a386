// Skin pictures: what each resource holds, and how ExtractSkinImage writes it to the temporary
// folder: the path, rewriting, links, and the one message when the file cannot be written.
#include "controls/skin_images.h"
#include "controls_fixture.h"
#include "res/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu::test {
namespace {

struct SkinCase {
    int id;
    const char16_t* name;
    int width, height;
    bool alpha;
};

class SkinPictureTest : public SkinFolderTest, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(SkinPictureTest, WritesTheResourceUnchangedUnderItsName) {
    const SkinCase& c = GetParam();
    const QString path = ExtractSkinImage(c.id, QString::fromUtf16(c.name));
    EXPECT_EQ(path, Folder() + QString::fromUtf16(c.name)); // no separator added
    EXPECT_TRUE(m_reports.empty());

    QFile resource(SkinResourcePath(c.id));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    EXPECT_EQ(ReadFile(path), bytes);

    const QImage picture = QImage::fromData(bytes, "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(c.width, c.height));
    EXPECT_EQ(picture.hasAlphaChannel(), c.alpha);
    if (c.width % 4 == 0 && c.alpha) {
        // A four-frame strip: the fourth frame repeats the first, the three states differ.
        const int fw = c.width / 4;
        EXPECT_EQ(picture.copy(3 * fw, 0, fw, c.height), picture.copy(0, 0, fw, c.height));
        EXPECT_NE(picture.copy(fw, 0, fw, c.height), picture.copy(0, 0, fw, c.height));
        EXPECT_NE(picture.copy(2 * fw, 0, fw, c.height), picture.copy(fw, 0, fw, c.height));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SkinPictureTest,
    ::testing::Values(
        SkinCase{132, u"heyu_title.png", 460, 42, false}, SkinCase{133, u"heyu_close.png", 124, 24, true},
        SkinCase{134, u"heyu_hide.png", 124, 24, true}, SkinCase{135, u"heyu_browser.png", 248, 24, true},
        SkinCase{136, u"heyu_install.png", 388, 30, true}, SkinCase{136, u"heyu_complete.png", 388, 30, true},
        SkinCase{139, u"heyu_progress_bk.png", 473, 23, false},
        SkinCase{140, u"heyu_progress_pro.png", 473, 23, false}),
    [](const auto& info) {
        return QString::fromUtf16(info.param.name).section(QLatin1Char('.'), 0, 0).toStdString();
    });

TEST_F(SkinFolderTest, OneResourceUnderTwoNamesGivesIdenticalFiles) {
    const QString install = ExtractSkinImage(136, QStringLiteral("heyu_install.png"));
    const QString complete = ExtractSkinImage(136, QStringLiteral("heyu_complete.png"));
    EXPECT_NE(install, complete);
    EXPECT_FALSE(ReadFile(install).isEmpty());
    EXPECT_EQ(ReadFile(install), ReadFile(complete));
}

TEST_F(SkinFolderTest, ACallRewritesAFileOfOtherBytes) {
    const QString path = Folder() + QStringLiteral("heyu_progress_bk.png");
    ASSERT_TRUE(WriteFile(path, QByteArray(100000, 'x'))); // longer than the picture
    EXPECT_EQ(ExtractSkinImage(139, QStringLiteral("heyu_progress_bk.png")), path);
    QFile resource(SkinResourcePath(139));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadFile(path), resource.readAll());
    EXPECT_TRUE(m_reports.empty());
}

// Every start extracts the same pictures: a file that holds the picture already is not written
// again (truncating it would wait until the previous start's writing is on the disk).
TEST_F(SkinFolderTest, AFileHoldingThePictureIsLeftAsItIs) {
    const QString path = ExtractSkinImage(139, QStringLiteral("heyu_progress_bk.png"));
    const timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01, as no write leaves it
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(path), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(qPrintable(path), &before), 0);

    EXPECT_EQ(ExtractSkinImage(139, QStringLiteral("heyu_progress_bk.png")), path);
    struct stat after {};
    ASSERT_EQ(::stat(qPrintable(path), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, old[1].tv_sec);
    QFile resource(SkinResourcePath(139));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadFile(path), resource.readAll());
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(SkinFolderTest, MissingResourceLeavesAnEmptyFileAndNoMessage) {
    const QString path = Folder() + QStringLiteral("unused.png");
    ASSERT_TRUE(WriteFile(path, "old bytes"));
    EXPECT_EQ(ExtractSkinImage(137, QStringLiteral("unused.png")), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(m_reports.empty());
}

// --- files that cannot be written --------------------------------------------------------------

struct BlockedCase {
    const char* name;
    int error; // errno shown in the message
    // Prepares the obstacle; gets the temporary folder and the test's own root folder.
    void (*block)(const QString& folder, const QString& root);
};

class BlockedSkinTest : public SkinFolderTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedSkinTest, ReportsOnceWithErrorAndFolderAndStillReturnsThePath) {
    const BlockedCase& c = GetParam();
    const QString folder = Folder();
    c.block(folder, Root());
    const QString path = ExtractSkinImage(133, QStringLiteral("heyu_close.png"));
    EXPECT_EQ(path, folder + QStringLiteral("heyu_close.png"));
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], QStringLiteral("error : %1 path: %2 ").arg(c.error).arg(folder));
}

void PlantLink(const QString& folder, const QString& root) {
    const QString victim = root + QStringLiteral("/victim.txt");
    ASSERT_TRUE(WriteFile(victim, "precious"));
    ASSERT_EQ(::symlink(qPrintable(victim), qPrintable(folder + QStringLiteral("heyu_close.png"))), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, BlockedSkinTest,
    ::testing::Values(BlockedCase{"LinkUnderTheName", ELOOP, PlantLink},
                      BlockedCase{"FolderUnderTheName", EISDIR,
                                  [](const QString& folder, const QString&) {
                                      ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("heyu_close.png")));
                                  }},
                      BlockedCase{
                          "PipeUnderTheName", ENXIO,
                          [](const QString& folder, const QString&) {
                              ASSERT_EQ(::mkfifo(qPrintable(folder + QStringLiteral("heyu_close.png")), 0600),
                                        0);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// TMPDIR=/tmp, or any folder others may write: they could plant the fixed skin names there before
// the installer starts. The picture goes to the next private folder, and nothing into that one.
TEST_F(SkinFolderTest, AFolderOthersMayWriteIsPassedOver) {
    const QString open = Root() + QStringLiteral("/open/");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(qPrintable(open), 01777), 0);
    const QString runtime = Root() + QStringLiteral("/run/");
    ASSERT_TRUE(MakePrivateFolder(runtime));
    ScopedEnv tmpdir("TMPDIR", open);
    ScopedEnv run("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(ExtractSkinImage(133, QStringLiteral("heyu_close.png")),
              runtime + QStringLiteral("heyu_close.png"));
    EXPECT_TRUE(QFileInfo(runtime + QStringLiteral("heyu_close.png")).isFile());
    EXPECT_TRUE(QDir(open).isEmpty());
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(SkinFolderTest, LinkPlantedUnderASkinNameIsNotFollowed) {
    PlantLink(Folder(), Root());
    ExtractSkinImage(133, QStringLiteral("heyu_close.png"));
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("/victim.txt")), "precious");
    EXPECT_TRUE(QFileInfo(Folder() + QStringLiteral("heyu_close.png")).isSymLink());
}

TEST_F(SkinFolderTest, ReadOnlyFileIsReportedForAnOrdinaryUser) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file modes do not stop root";
    const QString path = Folder() + QStringLiteral("heyu_hide.png");
    ASSERT_TRUE(WriteFile(path, "old picture"));
    ASSERT_EQ(::chmod(qPrintable(path), 0444), 0);
    EXPECT_EQ(ExtractSkinImage(134, QStringLiteral("heyu_hide.png")), path);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], QStringLiteral("error : %1 path: %2 ").arg(EACCES).arg(Folder()));
    EXPECT_EQ(ReadFile(path), "old picture");
}

} // namespace
} // namespace heyu::test
