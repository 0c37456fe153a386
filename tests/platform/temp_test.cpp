#include "platform/temp.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace heyu {
namespace {

QString Uid() {
    return QString::number(::geteuid());
}

TEST(TempPath, TmpdirComesFirst) {
    test::ScopedEnv tmp("TMPDIR", "/some/tmp");
    test::ScopedEnv run("XDG_RUNTIME_DIR", "/run/user/1");
    EXPECT_EQ(GetTempPath(), "/some/tmp/");
}

TEST(TempPath, TmpdirKeepsItsSlash) {
    test::ScopedEnv tmp("TMPDIR", "/some/tmp/");
    EXPECT_EQ(GetTempPath(), "/some/tmp/");
}

TEST(TempPath, RuntimeDirWhenTmpdirIsUnsetOrEmpty) {
    test::ScopedEnv tmp("TMPDIR", "");
    test::ScopedEnv run("XDG_RUNTIME_DIR", "/run/user/1");
    EXPECT_EQ(GetTempPath(), "/run/user/1/");
}

TEST(TempPath, PrivateFolderIsCreatedWithMode0700) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString expected = base.path() + "/heyu-" + Uid() + "/";
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), expected);
    const mode_t mode = test::ModeOf(expected);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 07777, 0700u);
    // A second call finds it and accepts it.
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path() + "/"), expected);
}

TEST(TempPath, PrivateFolderOpenToOthersIsClosed) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path() + "/heyu-" + Uid();
    ASSERT_EQ(::mkdir(folder.toUtf8().constData(), 0700), 0);
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0777), 0);
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), folder + "/");
    EXPECT_EQ(test::ModeOf(folder) & 07777, 0700u);
}

TEST(TempPath, PlantedSymlinkIsRefused) {
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(base.isValid() && elsewhere.isValid());
    ASSERT_EQ(::chmod(elsewhere.path().toUtf8().constData(), 0777), 0);
    const QString folder = base.path() + "/heyu-" + Uid();
    ASSERT_EQ(::symlink(elsewhere.path().toUtf8().constData(), folder.toUtf8().constData()), 0);
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), QString());
    EXPECT_TRUE(S_ISLNK(test::ModeOf(folder)));
    EXPECT_EQ(test::ModeOf(elsewhere.path()) & 07777, 0777u); // the link's target is left alone
}

TEST(TempPath, PlantedFileIsRefused) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path() + "/heyu-" + Uid();
    ASSERT_TRUE(test::WriteFile(folder, "x"));
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), QString());
}

TEST(TempPath, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder owned by someone else";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path() + "/heyu-" + Uid();
    ASSERT_EQ(::mkdir(folder.toUtf8().constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.toUtf8().constData(), 65534, 65534), 0);
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), QString());
}

TEST(TempPath, MissingBaseGivesNothing) {
    EXPECT_EQ(detail::PrivateTempFolderUnder("/nonexistent-heyu-base/x"), QString());
    EXPECT_EQ(detail::PrivateTempFolderUnder(QString()), QString());
}

TEST(TempFileName, CreatesEmptyPrivateMdlFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    const QRegularExpression pattern("^" + QRegularExpression::escape(folder) + "mdl[A-Za-z0-9]{6}\\.tmp$");
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QString name = GetTempFileName(folder, "mdl");
        ASSERT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
        const QFileInfo info(name);
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(test::ModeOf(name) & 07777, 0600u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50);
}

TEST(TempFileName, FailsWithoutAUsableFolder) {
    EXPECT_EQ(GetTempFileName(QString(), "mdl"), QString());
    EXPECT_EQ(GetTempFileName("/nonexistent-heyu-folder/", "mdl"), QString());
}

TEST(TempFileName, ChineseFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/禾屿/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = GetTempFileName(folder, "mdl");
    ASSERT_TRUE(name.startsWith(folder + "mdl"));
    EXPECT_TRUE(QFileInfo(name).isFile());
}

TEST(TempPath, IsInTempPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::ScopedEnv tmp("TMPDIR", dir.path());
    EXPECT_TRUE(IsInTempPath(dir.path() + "/mdlabc.tmp"));
    EXPECT_TRUE(IsInTempPath(dir.path() + "/a/b"));
    EXPECT_FALSE(IsInTempPath(dir.path()));
    EXPECT_FALSE(IsInTempPath(dir.path() + "x/file"));
    EXPECT_FALSE(IsInTempPath(dir.path() + "/../file"));
    EXPECT_FALSE(IsInTempPath("/etc/passwd"));
    EXPECT_FALSE(IsInTempPath(QString()));
}

} // namespace
} // namespace heyu
