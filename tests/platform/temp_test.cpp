/*
 * Exercises how the temporary folder is chosen, how a private folder per user is made, how
 * temporary files are created and how a path is judged to lie below that folder. The fixture's
 * tests point TMPDIR and XDG_RUNTIME_DIR at folders with chosen modes inside one QTemporaryDir and
 * expect that order, with /tmp/heyu-<uid> as the last resort. The private folder tests hand
 * PrivateTempFolderUnder a base of their own, which lets them plant links, files and open folders
 * without touching the real /tmp.
 */
#include "platform/temp.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {
namespace {

// The effective id, because that is what owns the folders this process creates; the expected
// folder names are built from it, for example heyu-1000.
QString Uid() {
    return QString::number(::geteuid());
}

// A folder of the test's own with the given mode.
class TempEnvTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The mode is set by a chmod of its own because the umask filters what mkpath creates. The
    // checks are EXPECT and not ASSERT since a fatal assertion can only stand in a function
    // returning void.
    QString folder(const QString& name, mode_t mode) const {
        const QString path = m_dir.path() + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(path.toUtf8().constData(), mode), 0);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(TempEnvTest, TmpdirComesFirst) {
    test::ScopedEnv tmp("TMPDIR", folder("tmp", 0700));
    test::ScopedEnv run("XDG_RUNTIME_DIR", folder("run", 0700));
    EXPECT_EQ(GetTempPath(), m_dir.path() + "/tmp/");
}

TEST_F(TempEnvTest, TmpdirKeepsItsSlash) {
    // A value that already ends in a slash must not get a second one: "tmp" and "tmp/" both give
    // ".../tmp/".
    test::ScopedEnv tmp("TMPDIR", folder("tmp", 0700) + "/");
    EXPECT_EQ(GetTempPath(), m_dir.path() + "/tmp/");
}

TEST_F(TempEnvTest, RuntimeDirWhenTmpdirIsUnsetOrEmpty) {
    test::ScopedEnv tmp("TMPDIR", "");
    test::ScopedEnv run("XDG_RUNTIME_DIR", folder("run", 0700));
    EXPECT_EQ(GetTempPath(), m_dir.path() + "/run/");
}

// A folder named by TMPDIR or XDG_RUNTIME_DIR passes the check /tmp/heyu-<uid> passes (a directory
// of ours, no link, nobody else let in) or is passed over: others could plant the fixed-name skin
// files or the lock there first.
struct EnvFolderRow {
    const char* name;
    // Run inside the test body and not when the rows are registered, since the fixture's folder
    // does not exist until then.
    std::function<QString(TempEnvTest&, const QString& base)> arrange; // returns the variable's value
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row;
// without it a failing case would be shown as raw bytes.
void PrintTo(const EnvFolderRow& row, std::ostream* os) {
    *os << row.name;
}

class EnvFolderPassedOver : public TempEnvTest, public ::testing::WithParamInterface<EnvFolderRow> {
public:
    static QString mode(TempEnvTest& t, mode_t m) { return t.folder("candidate", m); }
};

// Each candidate is tried twice: as TMPDIR, where a good runtime folder must win, then as
// XDG_RUNTIME_DIR with TMPDIR empty. The blocks keep the two sets of overrides from overlapping.
TEST_P(EnvFolderPassedOver, ForTheNextOne) {
    const QString candidate = GetParam().arrange(*this, m_dir.path());
    {
        test::ScopedEnv tmp("TMPDIR", candidate);
        test::ScopedEnv run("XDG_RUNTIME_DIR", folder("run", 0700));
        EXPECT_EQ(GetTempPath(), m_dir.path() + "/run/");
        EXPECT_EQ(PrivateFolderFromEnv("TMPDIR"), QString());
    }
    {
        test::ScopedEnv tmp("TMPDIR", "");
        test::ScopedEnv run("XDG_RUNTIME_DIR", candidate);
        // With both variables ruled out this is the real fallback, so the step depends on
        // /tmp/heyu-<uid> being usable on the machine that runs the tests.
        EXPECT_EQ(GetTempPath(), "/tmp/heyu-" + Uid() + "/");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvFolderPassedOver,
    ::testing::Values(
        EnvFolderRow{"StickyAndOpenToAll",
                     [](TempEnvTest& t, const QString&) { return EnvFolderPassedOver::mode(t, 01777); }},
        EnvFolderRow{"WritableByAll",
                     [](TempEnvTest& t, const QString&) { return EnvFolderPassedOver::mode(t, 0777); }},
        EnvFolderRow{"WritableByTheGroup",
                     [](TempEnvTest& t, const QString&) { return EnvFolderPassedOver::mode(t, 0770); }},
        EnvFolderRow{"ReadableByOthers",
                     [](TempEnvTest& t, const QString&) { return EnvFolderPassedOver::mode(t, 0755); }},
        EnvFolderRow{
            "LinkToAPrivateFolder",
            [](TempEnvTest& t, const QString& base) {
                // The target is ours and has mode 0700, so it would pass on its own; the link
                // alone must disqualify it, which a check that follows links would miss.
                const QString target = t.folder("target", 0700);
                EXPECT_EQ(::symlink(target.toUtf8().constData(), (base + "/link").toUtf8().constData()), 0);
                return base + "/link";
            }},
        EnvFolderRow{"AFile",
                     [](TempEnvTest&, const QString& base) {
                         EXPECT_TRUE(test::WriteFile(base + "/file", "x"));
                         return base + "/file";
                     }},
        EnvFolderRow{"Missing", [](TempEnvTest&, const QString& base) { return base + "/missing"; }},
        EnvFolderRow{"Relative", [](TempEnvTest&, const QString&) { return QStringLiteral("tmp"); }}),
    [](const ::testing::TestParamInfo<EnvFolderRow>& info) { return std::string(info.param.name); });

TEST_F(TempEnvTest, AFolderOfAnotherUserIsPassedOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder owned by someone else";
    const QString other = folder("other", 0700);
    // The mode stays 0700, which leaves the owner as the only ground for passing the folder over.
    // Root could still write there, so a mere test for access would not notice.
    ASSERT_EQ(::chown(other.toUtf8().constData(), 65534, 65534), 0);
    test::ScopedEnv tmp("TMPDIR", other);
    test::ScopedEnv run("XDG_RUNTIME_DIR", folder("run", 0700));
    EXPECT_EQ(GetTempPath(), m_dir.path() + "/run/");
}

TEST(TempPath, PrivateFolderIsCreatedWithMode0700) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString expected = base.path() + "/heyu-" + Uid() + "/";
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), expected);
    const mode_t mode = test::ModeOf(expected);
    EXPECT_TRUE(S_ISDIR(mode));
    // The mask drops the file type but keeps setuid, setgid and sticky along with the permissions:
    // 040700 & 07777 is 0700.
    EXPECT_EQ(mode & 07777, 0700u);
    // A second call finds it and accepts it.
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path() + "/"), expected);
}

TEST(TempPath, PrivateFolderOpenToOthersIsClosed) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path() + "/heyu-" + Uid();
    ASSERT_EQ(::mkdir(folder.toUtf8().constData(), 0700), 0);
    // A mode given to mkdir passes through the umask (0777 under 022 becomes 0755), so the open
    // mode needs this chmod.
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0777), 0);
    // Our own folder under the fixed name is tightened and used, whereas a folder of mode 0777
    // named by a variable is passed over.
    EXPECT_EQ(detail::PrivateTempFolderUnder(base.path()), folder + "/");
    EXPECT_EQ(test::ModeOf(folder) & 07777, 0700u);
}

TEST(TempPath, PlantedSymlinkIsRefused) {
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(base.isValid() && elsewhere.isValid());
    // Opened wide on purpose: if the mode were corrected through the link, the target would turn
    // from 0777 into 0700 and the last check would show it.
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
    // A file in the folder's place makes mkdir fail with EEXIST just as an existing folder does,
    // so the type has to be looked at as well.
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
    // A null and an empty QString compare equal, so these comparisons accept either as the sign of
    // failure.
    EXPECT_EQ(detail::PrivateTempFolderUnder("/nonexistent-heyu-base/x"), QString());
    EXPECT_EQ(detail::PrivateTempFolderUnder(QString()), QString());
}

TEST(TempFileName, CreatesEmptyPrivateMdlFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    // The folder is escaped because its path may hold characters with a meaning in a pattern; a
    // matching name ends like mdlA1b2C3.tmp.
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
    // The files stay on disk during the loop and the set folds duplicates, so fewer than 50
    // entries would mean a name was handed out twice.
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
    // Qt has to find the file under the returned name, which fails if the path was encoded
    // differently when the file was created.
    EXPECT_TRUE(QFileInfo(name).isFile());
}

TEST(TempPath, IsInTempPath) {
    QTemporaryDir dir; // mode 0700
    ASSERT_TRUE(dir.isValid());
    test::ScopedEnv tmp("TMPDIR", dir.path());
    EXPECT_TRUE(IsInTempPath(dir.path() + "/mdlabc.tmp"));
    EXPECT_TRUE(IsInTempPath(dir.path() + "/a/b"));
    EXPECT_FALSE(IsInTempPath(dir.path()));
    // A sibling that merely shares the prefix: comparing without the separating slash would accept
    // it.
    EXPECT_FALSE(IsInTempPath(dir.path() + "x/file"));
    // The dots must be resolved before comparing, as this path begins with the folder yet names a
    // file beside it.
    EXPECT_FALSE(IsInTempPath(dir.path() + "/../file"));
    EXPECT_FALSE(IsInTempPath("/etc/passwd"));
    EXPECT_FALSE(IsInTempPath(QString()));
}

} // namespace
} // namespace heyu
