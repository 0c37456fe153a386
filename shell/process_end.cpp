#include "shell/process_end.h"

#include "platform/run_log.h"
#include "platform/run_outcome.h"

#include <cstdio>
#include <unistd.h>

namespace heyu {

void EndProcess(int exitCode) {
    // The log's last line: the verdict a reader looks for first.
    RunLog(
        QStringLiteral("the installer ends with exit code %1, outcome: %2").arg(exitCode).arg(RunOutcome()));
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}

} // namespace heyu
