#include "shell/process_end.h"

#include "platform/run_log.h"

#include <cstdio>
#include <unistd.h>

namespace heyu {

void EndProcess(int exitCode) {
    RunLog(QStringLiteral("the installer ends with exit code %1").arg(exitCode));
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}

} // namespace heyu
