/*
 * Runs the process while the caller blocks; a failed start or a time-out returns the result as
 * constructed, with exit code -1 and no output.
 */
#include "program_run.h"

namespace heyu::test {

ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& args, int timeoutMs) {
    ProgramRun run;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return run;
    // Gives the program end-of-file on its input, so one that reads it does not wait until the
    // time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // After a crash the output is kept, but the exit code stays -1.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

} // namespace heyu::test
