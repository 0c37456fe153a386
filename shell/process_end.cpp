#include "shell/process_end.h"

#include <cstdio>
#include <unistd.h>

namespace heyu {

void EndProcess(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}

} // namespace heyu
