/*
 * Runs the executable that HEYU_PUBLISH_EXE names at compile time, through RunToEnd.
 */
#include "publish_runner.h"

#include <QProcess>

namespace heyu::test {

PublishRun RunPublish(const QStringList& args, const QString& workingDir, int timeoutMs) {
    QProcess process;
    // Must precede the start: QProcess applies the folder only when launching.
    process.setWorkingDirectory(workingDir);
    return RunToEnd(process, QStringLiteral(HEYU_PUBLISH_EXE), args, timeoutMs);
}

} // namespace heyu::test
