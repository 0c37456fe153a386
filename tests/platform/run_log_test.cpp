/*
 * Checks the log file that a run writes: where it lies, its modes, how old logs are removed, which
 * folders are refused and how text turns into stamped lines. There is one open log per process;
 * OpenRunLog or detail::OpenRunLogIn sets it, RunLog writes to it and CloseRunLog ends it. The
 * fixture therefore closes the log before and after each test. Most tests use OpenRunLogIn with a
 * fixed time and process number, so that the file name is known in advance, and then read the file
 * back through LinesOf or TextsOf.
 */
#include "platform/run_log.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace heyu {
namespace {

QStringList LinesOf(const QString& path) {
    QStringList lines = QString::fromUtf8(test::ReadFile(path)).split(u'\n');
    // The final newline leaves an empty last part: "a\nb\n" splits into "a", "b" and "". Only that
    // one part is dropped, so an unwanted blank line at the end would still show.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The text of each line, without its stamp.
QStringList TextsOf(const QString& path) {
    // A stamp is a number with six decimals, padded on the left, then a number in brackets: "
    // 0.000123 [42] text" leaves "text".
    static const QRegularExpression stamp(QStringLiteral(R"(^ *\d+\.\d{6} \[\d+\] )"));
    QStringList texts;
    for (const QString& line : LinesOf(path)) {
        const QRegularExpressionMatch m = stamp.match(line);
        // A line without a stamp is kept and marked, so a comparison with the expected texts fails
        // and shows which line it was.
        texts.push_back(m.hasMatch() ? line.mid(m.capturedLength()) : QStringLiteral("<no stamp> ") + line);
    }
    return texts;
}

// Gives the fixed part 20261216-101500 in the names of the logs that the tests open.
const QDateTime kStart(QDate(2026, 12, 16), QTime(10, 15, 0));

class RunLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The open log outlives a test object, so one left over from an earlier test would take
        // this test's lines.
        CloseRunLog();
    }
    // Closes the log before m_dir is destroyed and its folder deleted.
    void TearDown() override { CloseRunLog(); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return path("state/heyu-setup"); }

    QTemporaryDir m_dir;
};

TEST_F(RunLogTest, OpensUnderXdgStateHomeWithPrivateModesWhateverTheUmask) {
    test::ScopedEnv state("XDG_STATE_HOME", path("state"));
    // With a mask of 0 nothing is filtered out, so the modes checked below must come from the code
    // itself. The mask belongs to the whole process and is put back right after the one call that
    // needs it.
    const mode_t oldMask = ::umask(0);
    const QString log = OpenRunLog();
    ::umask(oldMask);

    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(QFileInfo(log).absolutePath(), folder());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^heyu-setup-\d{8}-\d{6}-%1\.log$)").arg(::getpid()))
                    .match(QFileInfo(log).fileName())
                    .hasMatch())
        << log.toStdString();
    EXPECT_EQ(RunLogPath(), log);
    // The state folder did not exist before, so it is created too, and just as private as the
    // folder inside it.
    EXPECT_EQ(test::ModeOf(path("state")) & 07777, 0700u);
    EXPECT_EQ(test::ModeOf(folder()) & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(test::ModeOf(log)));
    EXPECT_EQ(test::ModeOf(log) & 07777, 0600u);

    RunLog(QStringLiteral("禾屿 first fact"));
    const QStringList texts = TextsOf(log);
    // Two lines, because opening the log writes a heading of its own before the first fact.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("heyu-setup run log; started ")) << texts[0].toStdString();
    EXPECT_EQ(texts[1], "禾屿 first fact");
}

struct FolderRow {
    const char* name;
    const char* xdgStateHome; // nullptr: unset; "@" stands for the test's folder
    const char* expected;     // below the test's folder
};

void PrintTo(const FolderRow& row, std::ostream* os) {
    *os << row.name;
}

class RunLogFolderTest : public RunLogTest, public ::testing::WithParamInterface<FolderRow> {};

TEST_P(RunLogFolderTest, FollowsXdgStateHomeOrTheHomeDefault) {
    const FolderRow& row = GetParam();
    test::ScopedEnv home("HOME", path("home"));
    // An environment value cannot be a null pointer, so a row with nullptr first sets an empty
    // value and then removes the variable. That keeps "unset" and "empty" apart as two cases.
    test::ScopedEnv state(
        "XDG_STATE_HOME",
        QString::fromUtf8(row.xdgStateHome ? row.xdgStateHome : "").replace(u'@', m_dir.path()));
    if (!row.xdgStateHome)
        ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RunLogFolder(), path(QString::fromUtf8(row.expected)));
}

// A slash at the end makes no difference: "@/state/" still gives state/heyu-setup. Unset, empty
// and relative values all lead to .local/state under HOME.
INSTANTIATE_TEST_SUITE_P(Variables, RunLogFolderTest,
                         ::testing::Values(FolderRow{"Absolute", "@/state/", "state/heyu-setup"},
                                           FolderRow{"Unset", nullptr, "home/.local/state/heyu-setup"},
                                           FolderRow{"Empty", "", "home/.local/state/heyu-setup"},
                                           FolderRow{"RelativeIsIgnored", "state",
                                                     "home/.local/state/heyu-setup"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RotationRow {
    const char* name;
    std::vector<const char*> existing;
    // The number of logs that may remain, with the newly opened one included.
    int keep;
    std::vector<const char*> survivors; // besides the new log and the files that are no log
};

void PrintTo(const RotationRow& row, std::ostream* os) {
    *os << row.name;
}

class RunLogRotationTest : public RunLogTest, public ::testing::WithParamInterface<RotationRow> {};

TEST_P(RunLogRotationTest, KeepsTheNewestLogsAndNothingElseIsTouched) {
    const RotationRow& row = GetParam();
    ASSERT_TRUE(QDir().mkpath(folder()));
    for (const char* name : row.existing)
        ASSERT_TRUE(test::WriteFile(folder() + "/" + name, "old\n"));
    // Names that come close to a log's name without matching it: one has no date, one has a
    // further suffix. A loose pattern would delete them.
    const QStringList notLogs{"notes.txt", "heyu-setup-latest.log", "heyu-setup-20200101-000000-1.log.gz"};
    for (const QString& name : notLogs)
        ASSERT_TRUE(test::WriteFile(folder() + "/" + name, "keep me\n"));

    // Opening a log is also what removes the old ones, so no separate call is needed.
    const QString log = detail::OpenRunLogIn(folder(), kStart, 4242, row.keep);
    ASSERT_EQ(log, folder() + "/heyu-setup-20261216-101500-4242.log");

    QStringList expected = notLogs;
    for (const char* name : row.survivors)
        expected.push_back(QString::fromUtf8(name));
    expected.push_back(QFileInfo(log).fileName());
    // The folder listing comes back in name order, so the expected names have to be sorted the
    // same way.
    expected.sort();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name), expected);
}

// The new log takes one of the kept places. In OldestGoFirst six old logs and the new one make 7;
// with 5 kept, the two oldest go. These are the one from 2025 and 20260101-000000-1.log, which
// ranks before 20260101-000000-1-2.log from the same second. In the row with the future log 3
// files compete for 2 places, and the older of the two others is the one removed.
INSTANTIATE_TEST_SUITE_P(
    Logs, RunLogRotationTest,
    ::testing::Values(RotationRow{"FewerThanKeptStay",
                                  {"heyu-setup-20261215-090000-10.log", "heyu-setup-20261216-080000-11.log"},
                                  5,
                                  {"heyu-setup-20261215-090000-10.log", "heyu-setup-20261216-080000-11.log"}},
                      RotationRow{"OldestGoFirst",
                                  {"heyu-setup-20251231-235959-99999.log", "heyu-setup-20260101-000000-1.log",
                                   "heyu-setup-20260101-000000-1-2.log", "heyu-setup-20261201-120000-7.log",
                                   "heyu-setup-20261216-101459-3.log", "heyu-setup-20261216-101500-2.log"},
                                  5,
                                  {"heyu-setup-20260101-000000-1-2.log", "heyu-setup-20261201-120000-7.log",
                                   "heyu-setup-20261216-101459-3.log", "heyu-setup-20261216-101500-2.log"}},
                      // A log from a clock set ahead ranks as the newest; the new log is never deleted.
                      RotationRow{"NewLogStaysBesideALogFromTheFuture",
                                  {"heyu-setup-20991231-000000-5.log", "heyu-setup-20261216-090000-6.log"},
                                  2,
                                  {"heyu-setup-20991231-000000-5.log"}},
                      RotationRow{"KeepOneLeavesOnlyTheNewLog", {"heyu-setup-20261216-090000-6.log"}, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLogTest, LinkPlantedAtTheLogPathIsNotFollowed) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString target = path("victim.txt");
    ASSERT_TRUE(test::WriteFile(target, "precious\n"));
    // Uses the same time and process number as the call below, so the link sits exactly where the
    // log would go.
    const QString planted = folder() + "/" + detail::RunLogFileName(kStart, 4242);
    ASSERT_TRUE(QFile::link(target, planted));

    const QString log = detail::OpenRunLogIn(folder(), kStart, 4242, 5);
    ASSERT_FALSE(log.isEmpty());
    // The name is taken, so the next one with -2 at the end is used. Opening through the link
    // would have written into victim.txt instead.
    EXPECT_EQ(log, folder() + "/heyu-setup-20261216-101500-4242-2.log");
    RunLog(QStringLiteral("a line"));
    // Closed before the files are read, so the checks see the finished log.
    CloseRunLog();

    EXPECT_EQ(test::ReadFile(target), "precious\n");
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_TRUE(S_ISREG(test::ModeOf(log)));
    EXPECT_TRUE(TextsOf(log).contains("a line"));
}

TEST_F(RunLogTest, FolderOpenToOthersIsClosed) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Set with chmod because the mode that mkpath leaves depends on the umask. Opening the log has
    // to narrow the existing folder from 0755 to 0700.
    ASSERT_EQ(::chmod(folder().toUtf8().constData(), 0755), 0);
    ASSERT_FALSE(detail::OpenRunLogIn(folder(), kStart, 1, 5).isEmpty());
    EXPECT_EQ(test::ModeOf(folder()) & 07777, 0700u);
}

struct UnusableRow {
    const char* name;
    // Puts the obstacle in place before the log is opened. Every row also creates "elsewhere", so
    // the final check has a real folder to list.
    std::function<void(const QString& root, const QString& folder)> arrange;
};

void PrintTo(const UnusableRow& row, std::ostream* os) {
    *os << row.name;
}

class RunLogUnusableTest : public RunLogTest, public ::testing::WithParamInterface<UnusableRow> {};

TEST_P(RunLogUnusableTest, NoLogAndLinesAreDropped) {
    GetParam().arrange(m_dir.path(), folder());
    EXPECT_TRUE(detail::OpenRunLogIn(folder(), kStart, 1, 5).isEmpty());
    EXPECT_FALSE(RunLogIsOpen());
    EXPECT_TRUE(RunLogPath().isEmpty());
    // Writing without an open log has to be harmless, since callers do not check whether there is
    // one.
    RunLog(QStringLiteral("goes nowhere"));
    // For the link row this is the folder a followed link would lead to, so a log file in it would
    // show that the link was used.
    EXPECT_TRUE(QDir(m_dir.filePath("elsewhere")).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RunLogUnusableTest,
    ::testing::Values(UnusableRow{"FolderIsALink",
                                  [](const QString& root, const QString& folder) {
                                      ASSERT_TRUE(QDir().mkpath(root + "/elsewhere"));
                                      ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
                                      ASSERT_TRUE(QFile::link(root + "/elsewhere", folder));
                                  }},
                      UnusableRow{"ParentIsAFile",
                                  [](const QString& root, const QString& folder) {
                                      ASSERT_TRUE(QDir().mkpath(root + "/elsewhere"));
                                      // The parent is the "state" path itself. As a plain file it
                                      // cannot hold the log's folder.
                                      ASSERT_TRUE(test::WriteFile(QFileInfo(folder).absolutePath(), "x"));
                                  }},
                      UnusableRow{"FolderIsAFile",
                                  [](const QString& root, const QString& folder) {
                                      ASSERT_TRUE(QDir().mkpath(root + "/elsewhere"));
                                      ASSERT_TRUE(test::WriteFile(folder, "x"));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLogTest, BreaksBecomeLinesAndControlCharactersAreEscaped) {
    const QString log = detail::OpenRunLogIn(folder(), kStart, 1, 5);
    ASSERT_FALSE(log.isEmpty());
    // A carriage return with a newline counts as one break, the escape character is written out as
    // the four characters \x1b, and the tab stays. The blank lines at the end give no lines of
    // their own.
    RunLog(QStringLiteral("one\r\ntwo\x1b[31m\tred\n\n"));
    RunLogUtf8("< HTTP/1.1 200 OK\r\n");
    // A null string adds no line, not even a bare stamp, so three texts remain after the heading.
    RunLog(QString());
    const QStringList texts = TextsOf(log);
    EXPECT_EQ(texts.mid(1), (QStringList{"one", "two\\x1b[31m\tred", "< HTTP/1.1 200 OK"}));
}

TEST_F(RunLogTest, TwoThreadsWritingGiveWholeLinesInEachThreadsOrder) {
    const QString log = detail::OpenRunLogIn(folder(), kStart, 1, 5);
    ASSERT_FALSE(log.isEmpty());
    // Enough lines for the two threads to overlap: 8000 lines with 300 characters of payload each.
    constexpr int kLines = 4000;
    const QString payload(300, u'x');
    auto writer = [&](QChar who) {
        for (int i = 0; i < kLines; ++i)
            RunLog(QStringLiteral("%1 %2 %3").arg(who).arg(i).arg(payload));
    };
    std::thread a(writer, u'A');
    std::thread b(writer, u'B');
    a.join();
    b.join();
    CloseRunLog();

    // The pattern is anchored at both ends, so two lines run together or one cut short would not
    // match. The groups are stamp, thread number, writer's letter, line index and payload.
    static const QRegularExpression line(QStringLiteral(R"(^ *(\d+\.\d{6}) \[(\d+)\] ([AB]) (\d+) (x+)$)"));
    int next[2] = {0, 0};
    QString thread[2];
    double lastStamp = 0;
    const QStringList lines = LinesOf(log).mid(1);
    // The count shows that no line was lost; the heading has been cut off before.
    ASSERT_EQ(lines.size(), 2 * kLines);
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.left(80).toStdString();
        ASSERT_EQ(m.capturedLength(5), payload.size());
        const int who = m.captured(3) == "A" ? 0 : 1;
        // Each writer counts from 0, so its next line must carry exactly the next index. This
        // catches lost, doubled and swapped lines, while the two writers may mix freely.
        ASSERT_EQ(m.captured(4).toInt(), next[who]++);
        // The first line of each writer fixes its number in brackets, and all its later lines must
        // carry the same one.
        if (thread[who].isEmpty())
            thread[who] = m.captured(2);
        ASSERT_EQ(m.captured(2), thread[who]);
        const double stamp = m.captured(1).toDouble();
        // Compares with the previous line of either thread, so the stamps may not run backwards
        // anywhere in the file. Equal stamps are allowed.
        ASSERT_GE(stamp, lastStamp);
        lastStamp = stamp;
    }
    EXPECT_NE(thread[0], thread[1]);
}

TEST(RunLogMilliseconds, TicksAreNanoseconds) {
    // 12,345,678 ns are 12.345678 ms, rounded to three decimals and not cut off, which would give
    // 12.345.
    EXPECT_EQ(TicksAsMilliseconds(12'345'678), "12.346 ms");
    EXPECT_EQ(TicksAsMilliseconds(0), "0.000 ms");
}

} // namespace
} // namespace heyu
