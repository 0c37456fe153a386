/*
 * Runs the real vsftpd on loopback with the deployed configuration adapted to one test. The
 * constructor picks ports, fixes the permissions, writes the merged configuration and starts the
 * server through StartChild, then waits until it accepts connections. Only then is m_port set, so
 * ok() is false after a failure at any step. The destructor ends whatever child was started, even
 * one that never came up, and logText() reads the log from the same work folder.
 */
#include "vsftpd_server.h"

#include "loopback_peers.h"
#include "server_process.h"
#include "test_env.h"

#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace heyu::test {

namespace {

constexpr char kBinary[] = "/usr/sbin/vsftpd";
// Size of the passive range. A first port of 40000 gives 40000 to 40049; the constructor caps the
// first port at 65485, so the last is at most 65534.
constexpr int kPassivePorts = 50;

// deploy/vsftpd.conf with each setting named in `overrides` replaced by the override.
QByteArray ConfigWith(const QStringList& overrides) {
    // Settings are matched by the text before "=". With the override "listen_port=2121", a file
    // line "listen_port=21" is left out and the override is appended at the end; lines starting
    // with "#" are kept.
    QStringList names;
    for (const QString& o : overrides)
        names << o.section(u'=', 0, 0);
    QByteArray config;
    for (const QByteArray& line :
         ReadFile(QStringLiteral(HEYU_SOURCE_DIR "/deploy/vsftpd.conf")).split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.startsWith(u'#') && names.contains(text.section(u'=', 0, 0)))
            continue;
        config += line + '\n';
    }
    return config + overrides.join(u'\n').toUtf8() + '\n';
}

// Gives everything below `root` read (and for folders search) permission for all.
bool MakeReadableByAll(const QString& root) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray name = QFile::encodeName(it.next());
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return false;
        // chmod follows links, so changing one could alter a file outside the root.
        if (S_ISLNK(st.st_mode))
            continue;
        // Bits are only added: a file with 0600 becomes 0644 and a folder with 0700 becomes 0755.
        const mode_t add = S_ISDIR(st.st_mode) ? 0555 : 0444;
        if (::chmod(name.constData(), (st.st_mode & 07777) | add) != 0)
            return false;
    }
    return true;
}

} // namespace

QString VsftpdServer::Unavailable() {
    if (::access(kBinary, X_OK) != 0)
        return QStringLiteral("%1 is not installed (Debian package vsftpd)").arg(kBinary);
    if (::geteuid() != 0)
        return QStringLiteral("vsftpd runs as root only (it chroots each session)");
    if (!::getpwnam("ftp"))
        return QStringLiteral("no user \"ftp\" for vsftpd's anonymous sessions");
    return QString();
}

VsftpdServer::VsftpdServer(const QString& work, const QString& root, int port, const QStringList& overrides)
    : m_work(work) {
    if (port <= 0)
        port = FreeLoopbackPort();
    // The passive range starts at a port that was free; vsftpd tries other ports of the range
    // when one is taken meanwhile.
    const int passive = std::min(FreeLoopbackPort(), 65535 - kPassivePorts);
    // The iterator in MakeReadableByAll does not visit the root itself, so the root gets its mode
    // here. Explicit modes are needed because mkpath is subject to the umask.
    if (port <= 0 || passive <= 0 || !QDir().mkpath(work + "/empty") || !QDir().mkpath(root) ||
        ::chmod(QFile::encodeName(work + "/empty").constData(), 0755) != 0 ||
        ::chmod(QFile::encodeName(root).constData(), 0755) != 0 || !MakeReadableByAll(root)) {
        ADD_FAILURE() << "cannot prepare vsftpd in " << work.toStdString();
        return;
    }
    // background=NO keeps vsftpd in the process that StartChild forked, so m_pid stays the one to
    // signal and reap.
    QStringList settings{
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(port),
        QStringLiteral("background=NO"),
        QStringLiteral("anon_root=%1").arg(QFileInfo(root).absoluteFilePath()),
        QStringLiteral("pasv_min_port=%1").arg(passive),
        QStringLiteral("pasv_max_port=%1").arg(passive + kPassivePorts - 1),
        QStringLiteral("vsftpd_log_file=%1/vsftpd.log").arg(work),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("secure_chroot_dir=%1/empty").arg(work),
    };
    // The caller's settings come after the ones above. When both name the same setting, both lines
    // are written, the caller's last.
    settings += overrides;
    const QString conf = work + "/vsftpd.conf";
    if (!WriteFile(conf, ConfigWith(settings))) {
        ADD_FAILURE() << "cannot write " << conf.toStdString();
        return;
    }

    // vsftpd says why it ends ("500 OOPS: ...") on its standard error.
    const QString errors = work + "/vsftpd.stderr";
    const UniqueFd errorFd(
        ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The -1 leaves standard output as inherited from the test; only standard error goes to the
    // file, which the failure message below quotes.
    m_pid = StartChild({QString::fromLatin1(kBinary), conf}, -1, errorFd.get());
    if (m_pid < 0) {
        ADD_FAILURE() << "cannot start vsftpd";
        return;
    }
    if (WaitUntilServerAccepts(m_pid, port, 15000)) {
        m_port = port;
        return;
    }
    ADD_FAILURE() << "vsftpd did not come up: " << ReadFile(errors).toStdString();
}

VsftpdServer::~VsftpdServer() {
    // No child was started when the preparation, the configuration or the fork failed, and kill
    // must not be given -1.
    if (m_pid <= 0)
        return;
    // Its sessions end with it (vsftpd asks the kernel to end them when their parent dies).
    ::kill(m_pid, SIGTERM);
    // Waiting for the exit leaves no zombie, and a signal that interrupts the wait only repeats
    // it.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

QString VsftpdServer::base() const {
    return QStringLiteral("ftp://127.0.0.1:%1").arg(m_port);
}

QString VsftpdServer::logText() const {
    return QString::fromUtf8(ReadFile(m_work + "/vsftpd.log"));
}

} // namespace heyu::test
