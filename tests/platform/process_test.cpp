/*
 * Starts real child processes and checks both ways of doing so: SpawnAndWait, which hands back the
 * raw wait status, and SpawnDetached, which only tells whether the start worked. The children are
 * mostly small shell scripts in a temporary folder. They report through files, which the tests
 * read or poll for, and a start that must be refused shows in the absence of such a file. The
 * environment and the open descriptors of the test process are part of the setup, because a child
 * can inherit both.
 */
#include "platform/process.h"

#include "platform/unique_fd.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace heyu {
namespace {

// The mode is set with chmod after the file is written because chmod ignores the umask, so bits
// such as the group's write bit in 0775 really end up on the file. False if either step fails.
bool WriteExecutable(const QString& path, const QByteArray& text, mode_t mode = 0755) {
    return test::WriteFile(path, text) && ::chmod(path.toUtf8().constData(), mode) == 0;
}

TEST(SpawnAndWait, ReturnsTheWaitStatus) {
    const auto status = SpawnAndWait({"/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 7);

    const auto ok = SpawnAndWait({"/bin/true"});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(WIFEXITED(*ok) && WEXITSTATUS(*ok) == 0);

    // $$ is the shell's own process id, so the shell itself dies of the signal and the status says
    // "signalled" instead of carrying an exit code.
    const auto killed = SpawnAndWait({"/bin/sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(killed);
    EXPECT_TRUE(WIFSIGNALED(*killed));
    EXPECT_EQ(WTERMSIG(*killed), SIGTERM);

    // The words the run log gives each of them.
    EXPECT_EQ(DescribeWaitStatus(status), "exited with code 7");
    EXPECT_EQ(DescribeWaitStatus(ok), "exited with code 0");
    EXPECT_EQ(DescribeWaitStatus(killed), "ended by signal 15 (Terminated)");
    EXPECT_EQ(DescribeWaitStatus(std::nullopt), "could not be started or waited for");
}

TEST(SpawnAndWait, ArgumentsReachTheChildIntact) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("args.txt");
    const QStringList args = {
        "a b", "禾屿 安装", "", "/D=/home/u/.local/share/禾屿", "\"q\" 'x' \\ $HOME * ;|&", "/S"};
    // With sh -c, the first argument after the script becomes $0 and the rest become "$@". So the
    // output path travels as $0 and only the arguments under test are printed. printf repeats its
    // format for each argument: "a b" gives the line [a b] and the empty string gives [], which
    // shows that neither was split or dropped.
    QStringList argv = {"/bin/sh", "-c", "printf '[%s]\\n' \"$@\" > \"$0\"", out};
    argv += args;
    const auto status = SpawnAndWait(argv);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    QString want;
    for (const QString& a : args)
        want += "[" + a + "]\n";
    EXPECT_EQ(QString::fromUtf8(test::ReadFile(out)), want);
}

TEST(SpawnAndWait, InheritsTheEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("env.txt");
    test::ScopedEnv env("HEYU_TEST_VALUE", "禾屿 value");
    const auto status = SpawnAndWait({"/bin/sh", "-c", "printf '%s' \"$HEYU_TEST_VALUE\" > \"$0\"", out});
    ASSERT_TRUE(status);
    EXPECT_EQ(QString::fromUtf8(test::ReadFile(out)), "禾屿 value");
}

TEST(SpawnAndWait, WhatCannotBeStartedGivesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath("notes.exe");
    ASSERT_TRUE(WriteExecutable(text, "this is no program\n")); // executable bit, no format: ENOEXEC
    const QString plain = dir.filePath("plain.exe");
    ASSERT_TRUE(WriteExecutable(plain, "#!/bin/sh\nexit 0\n", 0644)); // not executable: EACCES

    // An empty result means that no program ran at all, which differs from a program that ran and
    // failed. The cases cover a bad format, a missing execute bit, a missing file, a folder, a
    // bare name, an empty list and an empty program name.
    EXPECT_FALSE(SpawnAndWait({text}));
    EXPECT_FALSE(SpawnAndWait({plain}));
    EXPECT_FALSE(SpawnAndWait({dir.filePath("missing.exe")}));
    EXPECT_FALSE(SpawnAndWait({dir.path()}));
    EXPECT_FALSE(SpawnAndWait({"heyu-no-such-program-in-path"})); // never searched in $PATH
    EXPECT_FALSE(SpawnAndWait({}));
    EXPECT_FALSE(SpawnAndWait({""}));
}

std::atomic<int> g_signals{0};
void CountSignal(int) {
    ++g_signals;
}

// A wait that gave up on the first EINTR would lose the child's exit code. The test therefore
// sends signals all through the child's half second of sleep and still expects code 3.
TEST(SpawnAndWait, WaitIsRetriedWhenInterrupted) {
    struct sigaction sa {};
    struct sigaction old {};
    sa.sa_handler = CountSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: waitpid fails with EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);

    // Taken before the thread starts, so that the signals hit the thread that sits in SpawnAndWait
    // and not the one that sends them.
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> stop{false};
    std::thread interrupter([&] {
        while (!stop) {
            ::pthread_kill(waiter, SIGUSR1);
            // With 20 ms between signals, about 25 fall into the 0.5 s the child sleeps.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto status = SpawnAndWait({"/bin/sh", "-c", "sleep 0.5; exit 3"});
    stop = true;
    // The sender has to be finished before the old action comes back: the default action of
    // SIGUSR1 ends the process, so a late signal would kill the test run.
    interrupter.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 3);
    // Proves that the handler ran, since without any signal the test would pass without testing
    // the retry.
    EXPECT_GT(g_signals.load(), 0);
}

// The state letter and session id of a process from /proc/<pid>/stat, or an empty state when gone.
struct ProcState {
    // Zero stands for a process with no readable entry in /proc. A zombie still has an entry, with
    // the letter Z, so the two can be told apart.
    char state = 0;
    long session = 0;
};
ProcState ReadProcState(long pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readAll();
    // The second field is the command name in parentheses, and it may itself hold spaces or
    // parentheses, so the search runs from the end. For "42 (a) b) S 1 42 42" the rest after the
    // last parenthesis is "S 1 42 42", which makes fields[0] the state S and fields[3] the session
    // 42.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' '); // state ppid pgrp session ...
    if (fields.size() < 4)
        return {};
    return {fields[0].isEmpty() ? char(0) : fields[0][0], fields[3].toLong()};
}

TEST(SpawnDetached, StartsInANewSessionWithNullInputAndIsReaped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("child.txt");
    const QString program = dir.filePath("Starter.exe");
    // The script writes its process id, its session id (field 6 of stat), the target of its
    // standard input and its argument count, one per line. It writes to a .part file and renames
    // that at the end, so once the awaited name exists its content is complete.
    ASSERT_TRUE(WriteExecutable(program, "#!/bin/sh\n"
                                         "{ echo $$; cut -d' ' -f6 /proc/$$/stat; readlink /proc/$$/fd/0; "
                                         "echo \"$#\"; } > \"$HEYU_TEST_OUT.part\"\n"
                                         "mv \"$HEYU_TEST_OUT.part\" \"$HEYU_TEST_OUT\"\n"));
    test::ScopedEnv env("HEYU_TEST_OUT", out);
    ASSERT_TRUE(SpawnDetached(program));
    ASSERT_TRUE(test::WaitFor([&] { return QFileInfo::exists(out); }));
    const QStringList lines = QString::fromUtf8(test::ReadFile(out)).split('\n');
    ASSERT_GE(lines.size(), 4);
    const long pid = lines[0].toLong();
    EXPECT_EQ(lines[1].toLong(), pid); // session leader of its own session
    EXPECT_NE(lines[1].toLong(), long(::getsid(0)));
    EXPECT_EQ(lines[2], "/dev/null");
    EXPECT_EQ(lines[3], "0"); // no arguments
    // Reaped by us (not left a zombie) once it ends.
    EXPECT_TRUE(test::WaitFor([&] { return ReadProcState(pid).state == 0; }));
}

// A launcher others could have written, or a link planted under its name, is not started.
struct StarterRow {
    const char* name;
    // Permission bits of the file itself, set exactly as given. Write permission for group or
    // others is what makes a launcher unfit.
    mode_t mode;
    bool link; // Starter.exe is a link to the file
    // The expected result of SpawnDetached, and also whether the script's marker file has to
    // appear.
    bool runs;
};

// GoogleTest finds this by its name and argument types and prints the row's name instead of its
// raw bytes.
void PrintTo(const StarterRow& row, std::ostream* os) {
    *os << row.name;
}

class StarterFile : public ::testing::TestWithParam<StarterRow> {};

TEST_P(StarterFile, IsStartedOnlyWhenNobodyElseMayChangeIt) {
    const StarterRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(row.link ? "elsewhere.exe" : "Starter.exe");
    // The marker's name is built from $0, the path the script was started by. For the link row
    // that could be the link or its target, which is why the last check looks for both names.
    ASSERT_TRUE(WriteExecutable(file, "#!/bin/sh\ntouch \"$0.ran\"\n", row.mode));
    if (row.link) {
        ASSERT_TRUE(QFile::link(file, dir.filePath("Starter.exe")));
    }
    EXPECT_EQ(SpawnDetached(dir.filePath("Starter.exe")), row.runs);
    if (row.runs) {
        EXPECT_TRUE(test::WaitFor([&] { return QFileInfo::exists(file + ".ran"); }));
    }
    // Gives a launcher that was started in spite of a refusal time to leave its marker; checking
    // at once could miss it.
    test::PumpEvents(100);
    EXPECT_EQ(QFileInfo::exists(dir.filePath("Starter.exe.ran")) || QFileInfo::exists(file + ".ran"),
              row.runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, StarterFile,
                         ::testing::Values(StarterRow{"Owner", 0755, false, true},
                                           StarterRow{"OwnerOnly", 0700, false, true},
                                           StarterRow{"GroupMayWrite", 0775, false, false},
                                           StarterRow{"OthersMayWrite", 0757, false, false},
                                           StarterRow{"LinkToALauncher", 0755, true, false}),
                         [](const ::testing::TestParamInfo<StarterRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(SpawnDetached, ALauncherOfAnotherUserIsNotStarted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to someone else";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath("Starter.exe");
    ASSERT_TRUE(WriteExecutable(program, "#!/bin/sh\ntouch \"$0.ran\"\n", 0755));
    // Only the owner differs from a launcher that would be accepted: the mode 0755 passes in the
    // table above.
    ASSERT_EQ(::chown(program.toUtf8().constData(), 65534, 65534), 0);
    EXPECT_FALSE(SpawnDetached(program));
    test::PumpEvents(100);
    EXPECT_FALSE(QFileInfo::exists(program + ".ran"));
}

TEST(SpawnDetached, RefusesWhatIsNoExecutableFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("Starter.exe");
    ASSERT_TRUE(WriteExecutable(plain, "#!/bin/sh\ntouch \"$0.ran\"\n", 0644));
    EXPECT_FALSE(SpawnDetached(plain));
    EXPECT_FALSE(SpawnDetached(dir.filePath("missing.exe")));
    EXPECT_FALSE(SpawnDetached(dir.path()));
    EXPECT_FALSE(SpawnDetached(QString()));
    test::PumpEvents(100);
    EXPECT_FALSE(QFileInfo::exists(plain + ".ran"));
}

// Descriptors without close-on-exec, as a library might leave them: one at the lowest free number,
// one far above it.
class InheritableDescriptors {
public:
    // m_high is copied from m_low, so m_low has to be declared first, as members are initialised
    // in that order. F_DUPFD picks the lowest free number from 60 upwards and leaves close-on-exec
    // off. If the open fails, the copy fails too and ok() returns false.
    explicit InheritableDescriptors(const QString& path)
        : m_low(::open(path.toUtf8().constData(), O_RDONLY)), m_high(::fcntl(m_low.get(), F_DUPFD, 60)) {}
    bool ok() const { return Inheritable(m_low.get()) && Inheritable(m_high.get()); }

private:
    static bool Inheritable(int fd) { return fd >= 0 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0; }
    UniqueFd m_low;
    UniqueFd m_high;
};

struct ChildRow {
    const char* name;
    std::function<bool()> start; // starts the descriptor lister
};

void PrintTo(const ChildRow& row, std::ostream* os) {
    *os << row.name;
}

class ChildDescriptors : public ::testing::TestWithParam<ChildRow> {};

TEST_P(ChildDescriptors, OnlyStandardInputOutputAndErrorReachTheChild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath("parent-only");
    ASSERT_TRUE(test::WriteFile(marker, "not for children"));
    // Has to stay alive until the child has started, because its destruction would close the
    // descriptors and leave nothing to leak.
    const InheritableDescriptors open(marker);
    ASSERT_TRUE(open.ok());
    const QString out = dir.filePath("fds.txt");
    test::ScopedEnv env("HEYU_FD_LIST_OUT", out);

    ASSERT_TRUE(GetParam().start());
    ASSERT_TRUE(test::WaitFor([&] { return QFileInfo::exists(out); }));
    std::set<int> listed;
    // Each line holds a descriptor number, a space and the descriptor's target. The target is
    // everything after the first space, so a path with spaces stays whole.
    for (const QString& line : QString::fromUtf8(test::ReadFile(out)).split(u'\n', Qt::SkipEmptyParts)) {
        const int fd = line.section(u' ', 0, 0).toInt();
        listed.insert(fd);
        EXPECT_LE(fd, STDERR_FILENO) << line.toStdString();
        EXPECT_NE(line.section(u' ', 1).toStdString(), marker.toStdString());
    }
    // The standard three that this process has are passed on.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // The test runner may itself lack one of the three, and then the child need not have it
        // either.
        if (::fcntl(fd, F_GETFD) != -1) {
            EXPECT_EQ(listed.count(fd), 1u) << fd;
        }
    }
}

// Runs the same check for both ways of starting, so a descriptor leak in only one of them is
// caught.
INSTANTIATE_TEST_SUITE_P(
    Children, ChildDescriptors,
    ::testing::Values(ChildRow{"Waited", [] { return SpawnAndWait({HEYU_FD_LISTER}).has_value(); }},
                      ChildRow{"Detached", [] { return SpawnDetached(HEYU_FD_LISTER); }}),
    [](const ::testing::TestParamInfo<ChildRow>& info) { return std::string(info.param.name); });

TEST(MakeExecutableForOwner, AddsTheOwnersExecuteBit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("package.exe");
    ASSERT_TRUE(WriteExecutable(file, "#!/bin/sh\nexit 5\n", 0640));
    EXPECT_TRUE(MakeExecutableForOwner(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.toUtf8().constData(), &st), 0);
    // Only the owner's execute bit is added: 0640 | 0100 = 0740. The group can read the file and
    // still not run it.
    EXPECT_EQ(st.st_mode & 07777, 0740u);
    const auto status = SpawnAndWait({file, "/S", "/D=" + dir.path()});
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 5);
    // A file that already has the bit counts as success, so a second call does no harm to the
    // result.
    EXPECT_TRUE(MakeExecutableForOwner(file));
    EXPECT_FALSE(MakeExecutableForOwner(dir.filePath("missing.exe")));
}

} // namespace
} // namespace heyu
