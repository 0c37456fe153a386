/*
 * Checks, against the real file system, how the program finds its own path, how the folders of a
 * path get created and how a path becomes bytes. The folder tests build below a QTemporaryDir,
 * which deletes its tree when the test ends; others use fixed system paths such as /proc. The path
 * of the executable can be replaced for the whole process, so the test that does this has to put
 * the real one back.
 */
#include "platform/paths.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace heyu {
namespace {

TEST(Paths, ModuleFileNameIsTheRunningExecutable) {
    const QString path = GetModuleFileName();
    EXPECT_TRUE(path.startsWith('/'));
    EXPECT_EQ(path, QFile::symLinkTarget("/proc/self/exe"));
    EXPECT_TRUE(QFileInfo(path).isExecutable());
}

TEST(Paths, ModuleFileNameCanBeSetForTests) {
    const QString real = GetModuleFileName();
    SetExecutablePathForTesting("/opt/禾屿/HeyuSetup_1234.exe");
    EXPECT_EQ(GetModuleFileName(), "/opt/禾屿/HeyuSetup_1234.exe");
    std::atomic<bool> stop{false};
    // The reader calls the getter while the loop below swaps the path, so getter and setter must
    // bear use from two threads at once.
    std::thread reader([&] {
        while (!stop)
            EXPECT_FALSE(GetModuleFileName().isEmpty());
    });
    for (int i = 0; i < 1000; ++i)
        SetExecutablePathForTesting(i % 2 ? QStringLiteral("/x/a") : QStringLiteral("/x/b"));
    stop = true;
    reader.join();
    // A null string ends the override. The loop's last value, for i = 999, is /x/a, and later
    // tests would see that path without this call.
    SetExecutablePathForTesting(QString());
    EXPECT_EQ(GetModuleFileName(), real);
}

TEST(Paths, CreatesNestedFoldersUpToTheLastSlash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    EXPECT_TRUE(MakeSureDirectoryPathExists(base + "/a/b/禾屿/file.exe"));
    EXPECT_TRUE(QFileInfo(base + "/a/b/禾屿").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "/a/b/禾屿/file.exe"));
    EXPECT_EQ(QFile::permissions(base + "/a/b") & QFile::WriteOther, QFile::Permissions());

    EXPECT_TRUE(MakeSureDirectoryPathExists(base + "/c/d/"));
    EXPECT_TRUE(QFileInfo(base + "/c/d").isDir());
    EXPECT_TRUE(MakeSureDirectoryPathExists(base + "/c/d/")); // existing is fine
    // Doubled slashes count as one, and g has no slash after it, so only e and f become folders.
    EXPECT_TRUE(MakeSureDirectoryPathExists(base + "//e//f//g"));
    EXPECT_TRUE(QFileInfo(base + "/e/f").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "/e/f/g"));
}

TEST(Paths, AFileInTheWayFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(test::WriteFile(dir.filePath("file"), "x"));
    EXPECT_FALSE(MakeSureDirectoryPathExists(dir.filePath("file/sub/x")));
    EXPECT_FALSE(MakeSureDirectoryPathExists(dir.filePath("file/")));
    EXPECT_TRUE(MakeSureDirectoryPathExists(dir.filePath("file"))); // the last part is no folder
}

TEST(Paths, NothingToCreate) {
    EXPECT_TRUE(MakeSureDirectoryPathExists(QString()));
    EXPECT_TRUE(MakeSureDirectoryPathExists("name-without-slash"));
    EXPECT_TRUE(MakeSureDirectoryPathExists("/"));
    EXPECT_TRUE(MakeSureDirectoryPathExists("/tmp/"));
}

TEST(Paths, UncreatableFolderFails) {
    // procfs takes no new folders, even from root, so this fails whoever runs the tests.
    EXPECT_FALSE(MakeSureDirectoryPathExists("/proc/heyu-test/x"));
}

TEST(Paths, NativePathIsUtf8) {
    EXPECT_EQ(ToNativePath("/opt/禾屿"), QByteArray("/opt/\xE7\xA6\xBE\xE5\xB1\xBF"));
}

} // namespace
} // namespace heyu
