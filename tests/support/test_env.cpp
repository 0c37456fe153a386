/*
 * Small independent helpers for tests: environment overrides, waits that keep the Qt event loop
 * turning, and file access. Overrides of the same variable must end in reverse order, since each
 * restores the value it found.
 */
#include "test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <sys/stat.h>

namespace heyu::test {

ScopedEnv::ScopedEnv(const char* name, const QString& value) : m_name(name) {
    // The old value is copied before setenv can invalidate the pointer. An unset variable leaves
    // m_old without a value, so the destructor unsets it rather than making it empty.
    if (const char* old = std::getenv(name))
        m_old = QByteArray(old);
    ::setenv(name, value.toUtf8().constData(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        ::setenv(m_name.constData(), m_old->constData(), 1);
    else
        ::unsetenv(m_name.constData());
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check, as the condition may have come true since the loop tested it.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

void PumpEvents(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

QString ServersDir() {
    const QByteArray dir = qgetenv("HEYU_TEST_SERVERS");
    return dir.isEmpty() ? QStringLiteral(HEYU_SOURCE_DIR "/tests/servers") : QString::fromUtf8(dir);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

bool MakePrivateFolder(const QString& path) {
    // The umask can narrow what mkpath creates, and the folder may already exist, so the mode is
    // set afterwards.
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

} // namespace heyu::test
