// Runs a program of the build to its end and collects what it said.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace heyu::test {

struct ProgramRun {
    int exitCode = -1; // -1 when it did not start, crashed or outran the time given
    QByteArray out;
    QByteArray err;
};

// Starts `program` in `process` (its folder and environment set by the caller) with no input,
// waits at most `timeoutMs` (then kills it) and collects its output.
ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& args, int timeoutMs);

} // namespace heyu::test
