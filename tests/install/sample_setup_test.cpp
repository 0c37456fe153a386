// The sample setup package: what it installs, how it reports its arguments, its variants.
#include "install_test_env.h"
#include "test_env.h"

#include "platform/process.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace heyu {
namespace {

using test::ReadFile;

// Both configuration variables point into the test's own temporary directory, so a registry
// written by the package lands there and not in the real user's files. Members are destroyed in
// reverse order, so the environment objects go before the directory they name.
class SampleSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_xdg = std::make_unique<test::ScopedEnv>("XDG_CONFIG_DIRS", path("xdg"));
        m_home = std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", path("home"));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Gives nothing when the program could not be waited for or was ended by a signal, so a crash
    // can never compare equal to an expected exit code.
    static std::optional<int> ExitCode(const QStringList& argv) {
        const std::optional<int> status = SpawnAndWait(argv);
        if (!status || !WIFEXITED(*status))
            return std::nullopt;
        return WEXITSTATUS(*status);
    }
    // Dropping empty strings removes the piece that split leaves after the final newline; an empty
    // argument in the log would vanish the same way.
    QStringList lines(const QString& file) const {
        QStringList l = QString::fromUtf8(ReadFile(file)).split(u'\n');
        l.removeAll(QString());
        return l;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<test::ScopedEnv> m_xdg;
    std::unique_ptr<test::ScopedEnv> m_home;
};

TEST_F(SampleSetupTest, InstallsStarterAndPayloadAndRecordsItsUninstaller) {
    // The blank and the Chinese letters go through as part of one argument, without quotes. The
    // closing slash lets file names be appended directly here and below.
    const QString folder = path("Program Files/禾屿 客户端/");
    ASSERT_EQ(ExitCode({test::SampleSetupPath(), "/S", "/D=" + folder}), 0);
    EXPECT_EQ(lines(folder + "setup-args.txt"), (QStringList{"/S", "/D=" + folder}));
    EXPECT_EQ(lines(folder + "setup-program.txt"), QStringList{test::SampleSetupPath()});
    EXPECT_TRUE(QFileInfo(folder + "Starter.exe").isExecutable());
    EXPECT_EQ(ReadFile(folder + "payload.txt"), "禾屿 sample payload\n");
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\禾屿",
                             "UninstallString", 260),
              std::optional<QString>(folder + "uninst.exe"));
}

TEST_F(SampleSetupTest, AnOrdinaryUserRecordsTheUninstallerInTheirOwnFile) {
    if (::geteuid() != 0 || !QFileInfo::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root to run the package as another user";
    // The package runs as "nobody": its folders must be open to it, the system's file is not.
    ASSERT_TRUE(QDir().mkpath(path("home")) && QDir().mkpath(path("app")) && QDir().mkpath(path("xdg/heyu")));
    // Qt's permission digits are hexadecimal: owner, user, group and other each get read, write
    // and execute. The temporary directory itself is on the list because it is created for its
    // owner alone, and the other user could not pass through it. The folder xdg/heyu is left off
    // on purpose.
    for (const QString& dir : {m_dir.path(), path("home"), path("app")})
        ASSERT_TRUE(QFile::setPermissions(dir, QFile::Permissions(0x7777)));
    const QString folder = path("app/");
    ASSERT_EQ(ExitCode({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        test::SampleSetupPath(), "/S", "/D=" + folder}),
              0);
    // The folder for this file was made above, so the file is missing because it was not written,
    // not because its folder was absent.
    EXPECT_FALSE(QFile::exists(path("xdg/heyu/registry.ini")));
    EXPECT_TRUE(QFile::exists(path("home/heyu/registry.ini")));
    // The installer, run by root here, still finds it: the user's file is read first.
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\禾屿",
                             "UninstallString", 4096),
              std::optional<QString>(folder + "uninst.exe"));
}

TEST_F(SampleSetupTest, StarterCountsItsStartsInItsOwnFolder) {
    const QString folder = path("app/");
    ASSERT_EQ(ExitCode({test::SampleSetupPath(), "/S", "/D=" + folder}), 0);
    // Installing alone must not start the program, so the count does not exist until the first
    // run.
    EXPECT_FALSE(QFile::exists(folder + "starter-ran"));
    ASSERT_EQ(ExitCode({folder + "Starter.exe"}), 0);
    EXPECT_EQ(ReadFile(folder + "starter-ran"), "1\n");
    ASSERT_EQ(ExitCode({folder + "Starter.exe"}), 0);
    EXPECT_EQ(ReadFile(folder + "starter-ran"), "2\n");
}

TEST_F(SampleSetupTest, PaddedPackageStillRunsAndInstallsOnlyItsImage) {
    const QByteArray image = ReadFile(test::SampleSetupPath());
    const QString padded = path("padded setup.exe");
    // Appends 8 MiB of zero bytes (8 << 20 = 8388608) behind the image, which must still load and
    // run.
    ASSERT_TRUE(test::WriteFile(padded, image + QByteArray(8 << 20, '\0')));
    // Adds the owner's execute bit to the permissions the file already has; without it the copy
    // could not be started.
    QFile::setPermissions(padded, QFile::permissions(padded) | QFile::ExeOwner);

    const QString folder = path("padded/");
    ASSERT_EQ(ExitCode({padded, "/S", "/D=" + folder}), 0);
    // The installed starter is the package's own image without the padding, so copying the running
    // file whole would fail here.
    EXPECT_EQ(ReadFile(folder + "Starter.exe"), image);
    EXPECT_EQ(ExitCode({folder + "Starter.exe"}), 0);
}

TEST_F(SampleSetupTest, FolderMissingOrNotLastIsRefused) {
    // Three ways to get the folder wrong: no /D at all, /D followed by another argument, and /D
    // with nothing behind the equals sign.
    const QStringList calls[] = {{test::SampleSetupPath(), "/S"},
                                 {test::SampleSetupPath(), "/D=" + path("x/"), "/S"},
                                 {test::SampleSetupPath(), "/S", "/D="}};
    for (const QStringList& argv : calls)
        EXPECT_EQ(ExitCode(argv), 2) << argv.join(' ').toStdString();
    // The second call did name this folder, so its absence shows that the refusal came before
    // anything was created.
    EXPECT_FALSE(QFile::exists(path("x")));
}

TEST_F(SampleSetupTest, FailingVariantRecordsItsArgumentsAndExitsWithThree) {
    // The arguments are written before the failure, so the folder exists afterwards although the
    // starter was never put there.
    const QString folder = path("fail/");
    EXPECT_EQ(ExitCode({test::SampleSetupFailPath(), "/S", "/D=" + folder}), 3);
    EXPECT_EQ(lines(folder + "setup-args.txt"), (QStringList{"/S", "/D=" + folder}));
    EXPECT_FALSE(QFile::exists(folder + "Starter.exe"));
}

} // namespace
} // namespace heyu
