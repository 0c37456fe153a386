// One installer per user, with real installer processes: a second start brings the running
// window out of the tray and ends without a window of its own; after an instance was killed, the
// next start runs although the socket file is still there.
#include "shell_fixture.h"

#include "install/publisher_keys.h"
#include "platform/run_log.h"
#include "shell/app_start.h"
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QTranslator>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace heyu::test {
namespace {

class OneInstance : public ShellFixture {
protected:
    // Starts the installer (the probe) with its window mode.
    std::unique_ptr<QProcess> Start(const char* mode) {
        auto probe = std::make_unique<QProcess>();
        probe->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        probe->start(QStringLiteral(HEYU_INSTANCE_PROBE), {QString::fromLatin1(mode)});
        EXPECT_TRUE(probe->waitForStarted());
        return probe;
    }
    // Reads the probe's output until `line` shows, or it ends, or the time is up.
    static bool WaitForLine(QProcess& probe, QByteArray& seen, const QByteArray& line, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (!seen.split('\n').contains(line)) {
            if (deadline.hasExpired() || probe.state() == QProcess::NotRunning)
                return false;
            probe.waitForReadyRead(50);
            seen += probe.readAllStandardOutput();
        }
        return true;
    }
    // The rest of the first output line that starts with `prefix`, once the probe has printed it.
    static std::optional<QString> WaitForValue(QProcess& probe, QByteArray& seen, const QByteArray& prefix,
                                               int ms = 60000) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            for (const QByteArray& line : seen.split('\n'))
                if (line.startsWith(prefix) && seen.contains(line + '\n'))
                    return QString::fromUtf8(line.mid(prefix.size()));
            if (deadline.hasExpired() || probe.state() == QProcess::NotRunning)
                return std::nullopt;
            probe.waitForReadyRead(50);
            seen += probe.readAllStandardOutput();
        }
    }
    static void ExpectEndedCleanly(QProcess& probe, QByteArray& seen) {
        const bool ended = probe.waitForFinished(60000);
        if (!ended)
            probe.kill();
        seen += probe.readAllStandardOutput();
        EXPECT_TRUE(ended) << seen.toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    }
};

TEST_F(OneInstance, ASecondStartBringsTheFirstOutOfTheTrayAndEnds) {
    QByteArray firstOut;
    const auto first = Start("tray");
    ASSERT_TRUE(WaitForLine(*first, firstOut, "HIDDEN"))
        << firstOut.toStdString() << first->readAllStandardError().toStdString();

    QByteArray secondOut;
    const auto second = Start("close");
    ExpectEndedCleanly(*second, secondOut);
    EXPECT_EQ(secondOut, "") << "a second window was shown";

    // The first window is back in front, by the second start's doing.
    EXPECT_TRUE(WaitForLine(*first, firstOut, "RAISED")) << firstOut.toStdString();
    ExpectEndedCleanly(*first, firstOut);

    // An instance that dies leaves its socket file; the next start runs all the same.
    QByteArray killedOut;
    const auto killed = Start("tray");
    ASSERT_TRUE(WaitForLine(*killed, killedOut, "HIDDEN")) << killedOut.toStdString();
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished());
    EXPECT_TRUE(QFileInfo::exists(Path("run/heyu-setup.socket")));
    QByteArray nextOut;
    const auto next = Start("close");
    EXPECT_TRUE(WaitForLine(*next, nextOut, "SHOWN")) << nextOut.toStdString();
    ExpectEndedCleanly(*next, nextOut);
}

// Every later start only raises the running window: as many of them as logs are kept leave the
// running installation's log in place, and make none of their own.
TEST_F(OneInstance, LaterStartsLeaveTheRunningInstallationsLogAlone) {
    ScopedEnv state("XDG_STATE_HOME", Path("state"));
    QByteArray firstOut;
    const auto first = Start("stay");
    const std::optional<QString> log = WaitForValue(*first, firstOut, "LOG=");
    ASSERT_TRUE(log.has_value()) << firstOut.toStdString() << first->readAllStandardError().toStdString();
    ASSERT_FALSE(log->isEmpty()) << "the running installation keeps no run log";
    ASSERT_TRUE(QFileInfo::exists(*log));

    for (int i = 0; i < kRunLogsKept; ++i) {
        QByteArray laterOut;
        const auto later = Start("close");
        ExpectEndedCleanly(*later, laterOut);
        EXPECT_EQ(laterOut, "") << "a second window was shown";
    }
    EXPECT_TRUE(QFileInfo::exists(*log));
    EXPECT_EQ(QDir(Path("state/heyu-setup")).entryList({"heyu-setup-*.log"}, QDir::Files),
              QStringList{QFileInfo(*log).fileName()});
    first->kill();
    first->waitForFinished();
}

// An installer that checks no signature says so in its log, at every start.
TEST_F(OneInstance, AnInstallerBuiltWithoutKeysWarnsInItsLog) {
    ScopedEnv state("XDG_STATE_HOME", Path("state"));
    for (int start = 0; start < 2; ++start) {
        QByteArray out;
        const auto probe = Start("close");
        const std::optional<QString> log = WaitForValue(*probe, out, "LOG=");
        ExpectEndedCleanly(*probe, out);
        ASSERT_TRUE(log.has_value() && !log->isEmpty()) << out.toStdString();
        QFile file(*log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_EQ(text.contains("warning: this installer was built without publisher keys"),
                  BuiltInPublisherKeys().empty())
            << text.toStdString();
    }
}

// The installer itself loads Qt's Chinese texts: its question boxes answer "是" and "否".
TEST_F(OneInstance, TheInstallersStandardButtonsSpeakChinese) {
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
        GTEST_SKIP() << "Qt's Simplified Chinese translations are not installed";
    QByteArray out;
    const auto probe = Start("close");
    const std::optional<QString> yes = WaitForValue(*probe, out, "YES=");
    ExpectEndedCleanly(*probe, out);
    ASSERT_TRUE(yes.has_value()) << out.toStdString();
    EXPECT_TRUE(yes->startsWith(u'是')) << yes->toStdString();
}

TEST_F(OneInstance, TheLockIsPerFolderAndAnAbsentGuardLetsTheStartRun) {
    SingleInstance first(Path("run"));
    EXPECT_TRUE(first.isPrimary());
    SingleInstance second(Path("run"));
    EXPECT_FALSE(second.isPrimary());
    SingleInstance elsewhere(Path("tmp"));
    EXPECT_TRUE(elsewhere.isPrimary());
    // No folder to hold a lock: the start runs rather than being refused.
    EXPECT_TRUE(SingleInstance(Path("no/such/folder")).isPrimary());
    EXPECT_TRUE(SingleInstance(QString()).isPrimary());

    ScopedEnv runtime("XDG_RUNTIME_DIR", Path("run"));
    EXPECT_EQ(InstanceFolder(), Path("run"));
}

// A runtime folder others may write would let them take the lock or the socket's name first: the
// private folder under /tmp holds them instead.
TEST_F(OneInstance, ARuntimeFolderOthersMayWriteIsPassedOver) {
    ASSERT_TRUE(QDir().mkpath(Path("open")));
    ASSERT_EQ(::chmod(Path("open").toUtf8().constData(), 01777), 0);
    ScopedEnv runtime("XDG_RUNTIME_DIR", Path("open"));
    EXPECT_EQ(InstanceFolder(), QStringLiteral("/tmp/heyu-%1").arg(::geteuid()));
}

// A client of the instance's socket that speaks raw bytes.
UniqueFd ConnectRaw(const QString& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fd.reset();
    return fd;
}

// Reads until the instance closes the connection (or 5 s pass); returns what it sent.
QByteArray ReadToEnd(int fd) {
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    QByteArray got;
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        got.append(buffer, n);
    return got;
}

TEST_F(OneInstance, PeersThatSendSomethingElseAreDroppedAndTheNextStartIsAnswered) {
    SingleInstance first(Path("run"));
    ASSERT_TRUE(first.isPrimary());
    std::atomic<int> activations{0};
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    struct Row {
        const char* name;
        QByteArray sent;
    };
    const Row rows[] = {
        {"another request", "hello\n"},
        {"a request without its line end, too long", QByteArray(200, 'x')},
        {"the request with more on its line", "activate now\n"},
        {"the request without its line end, then the end", "activate"},
    };
    // A start that connects and says nothing holds nobody up.
    const UniqueFd silent = ConnectRaw(Path("run/heyu-setup.socket"));
    ASSERT_TRUE(silent.valid());
    for (const Row& row : rows) {
        auto answer = std::async(std::launch::async, [&] {
            const UniqueFd fd = ConnectRaw(Path("run/heyu-setup.socket"));
            if (!fd)
                return QByteArray("no connection");
            ::send(fd.get(), row.sent.constData(), std::size_t(row.sent.size()), MSG_NOSIGNAL);
            ::shutdown(fd.get(), SHUT_WR);
            return ReadToEnd(fd.get());
        });
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_EQ(answer.get(), QByteArray()) << row.name;
        EXPECT_EQ(activations.load(), 0) << row.name;
    }

    auto asked =
        std::async(std::launch::async, [&] { return SingleInstance(Path("run")).activateRunning(5000); });
    while (asked.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(activations.load(), 1);
}

// Runs `body` in a child process under the user and group "nobody"; returns its exit status, or -1
// when it could not be run. Only async-signal-safe calls may be made in `body`.
template <class Body> int RunAsNobody(Body body, const std::function<void()>& whileWaiting) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        whileWaiting();
        ::usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder others may enter and a socket others may open: what stops another user is the peer
// check, on both ends of the connection.
class OtherUser : public OneInstance {
protected:
    void SetUp() override {
        OneInstance::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to connect as another user";
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(Path("run")).absolutePath()).constData(), 0711), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(Path("run")).constData(), 0777), 0);
    }
    QByteArray socketPath() const { return QFile::encodeName(Path("run/heyu-setup.socket")); }
};

TEST_F(OtherUser, CannotRaiseTheRunningWindow) {
    SingleInstance first(Path("run"));
    ASSERT_TRUE(first.isPrimary());
    ASSERT_EQ(::chmod(socketPath().constData(), 0777), 0);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath().constData(), std::size_t(socketPath().size()));
    // 0: connected, sent the request and got no answer; 1: answered; 2: could not connect.
    const int outcome = RunAsNobody(
        [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return 2;
            ::send(fd, "activate\n", 9, MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char answer[16];
            return ::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0;
        },
        [] { QCoreApplication::processEvents(); });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(activations, 0);
}

TEST_F(OtherUser, IsNotAskedToRaiseItsWindow) {
    SingleInstance first(Path("run"));
    ASSERT_TRUE(first.isPrimary());
    // Another user's process answers at the socket's name in place of the running installer.
    ASSERT_EQ(::unlink(socketPath().constData()), 0);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_NONBLOCK | O_CLOEXEC), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath().constData(), std::size_t(socketPath().size()));
    std::atomic<bool> answered{false};
    std::thread asker;
    // 0: a request came and was answered "ok".
    const int outcome = RunAsNobody(
        [&] {
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (listener < 0 ||
                ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(listener, 1) != 0)
                return 2;
            (void)!::write(ready[1], "r", 1);
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                return 3;
            char request[16];
            (void)!::recv(peer, request, sizeof request, MSG_DONTWAIT);
            ::send(peer, "ok\n", 3, MSG_NOSIGNAL);
            return 0;
        },
        [&] {
            char byte;
            if (!asker.joinable() && ::read(ready[0], &byte, 1) == 1)
                asker = std::thread([&] { answered = SingleInstance(Path("run")).activateRunning(5000); });
        });
    if (asker.joinable())
        asker.join();
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(outcome, 0);
    EXPECT_FALSE(answered.load()) << "a process of another user was taken for the running installer";
}

// Whatever the desktop's language, the standard dialogs speak the window's: Qt's texts from the
// translations compiled in, and what Qt words through the locale.
TEST(QtTranslations, StandardDialogsSpeakTheWindowsLanguageWhateverTheLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale::c()); // as under LANG=C
    QTranslator* translator = InstallQtTranslations(QCoreApplication::instance());
    ASSERT_NE(translator, nullptr);
    QMessageBox box(QMessageBox::Question, "询问", "是否退出安装?", QMessageBox::Yes | QMessageBox::No);
    const QString yes = box.button(QMessageBox::Yes)->text();
    const QString no = box.button(QMessageBox::No)->text();
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    const QString computer = QCoreApplication::translate("QFileSystemModel", "Computer");
    const QString folderType = QMimeDatabase().mimeTypeForName("inode/directory").comment();
    const QLocale::Language language = QLocale().language();
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
    EXPECT_TRUE(yes.startsWith(u'是')) << yes.toStdString();
    EXPECT_TRUE(no.startsWith(u'否')) << no.toStdString();
    EXPECT_EQ(lookIn, QString::fromUtf16(u"查找范围："));
    EXPECT_EQ(computer, QString::fromUtf16(u"计算机"));
    EXPECT_EQ(folderType, QString::fromUtf16(u"文件夹"));
    EXPECT_EQ(language, QLocale::Chinese);
}

} // namespace
} // namespace heyu::test
