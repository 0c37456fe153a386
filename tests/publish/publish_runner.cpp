#include "publish_runner.h"

#include <QProcess>

namespace heyu::test {

PublishRun RunPublish(const QStringList& args, const QString& workingDir, int timeoutMs) {
    PublishRun run;
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(HEYU_PUBLISH_EXE), args);
    if (!process.waitForStarted(10000))
        return run;
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

} // namespace heyu::test
