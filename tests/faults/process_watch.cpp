#include "process_watch.h"

#include "test_env.h"

#include <QDir>

#include <sys/syscall.h>

namespace heyu::test {

namespace {

QStringList Tasks() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

std::vector<pid_t> ThreadsWaitingFor(pid_t pid) {
    // /proc/<tid>/syscall: the number of the call a thread is blocked in, then its arguments.
    const QByteArray call = QByteArray::number(SYS_wait4) + " 0x" + QByteArray::number(pid, 16) + ' ';
    std::vector<pid_t> waiting;
    for (const QString& task : Tasks())
        if (ReadFile(QStringLiteral("/proc/self/task/%1/syscall").arg(task)).startsWith(call))
            waiting.push_back(task.toInt());
    return waiting;
}

bool ThreadExists(pid_t tid) {
    return QDir(QStringLiteral("/proc/self/task/%1").arg(tid)).exists();
}

bool Running(pid_t pid) {
    // The state follows the parenthesised command name: "pid (comm) S ...".
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

} // namespace heyu::test
