// One installer per user, with real installer processes: a second start brings the running
// window out of the tray and ends without a window of its own; after an instance was killed, the
// next start runs although the socket file is still there.
#include "shell_fixture.h"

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

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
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
