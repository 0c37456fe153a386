// What /proc tells about this process's threads and about other processes.
#pragma once

#include <sys/types.h>

#include <vector>

namespace heyu::test {

// The threads of this process (their ids) blocked in a wait for `pid`: in the wait4 system call
// on that pid.
std::vector<pid_t> ThreadsWaitingFor(pid_t pid);

// Whether the thread `tid` of this process still exists.
bool ThreadExists(pid_t tid);

// Whether `pid` is a process that still runs (neither gone nor a zombie).
bool Running(pid_t pid);

} // namespace heyu::test
