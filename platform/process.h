// Child processes: started with posix_spawn from an argument vector, never through a shell. A child
// inherits standard input, output and error and no other descriptor.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace heyu {

// Starts `argv[0]` with the arguments `argv[1..]`, the caller's environment and current folder,
// and waits for it to end (waitpid, retried on EINTR). Returns the raw wait status when the
// program was started and has ended, nothing when it could not be started or the wait failed.
std::optional<int> SpawnAndWait(const QStringList& argv);

// The same for the program open at `programFd` (when not -1) instead of the file `argv[0]` names:
// the child executes exactly that file (through /proc/self/fd), whatever has since been renamed
// or linked under its name; `argv[0]` is only what the child sees as its name.
std::optional<int> SpawnAndWaitFromFd(int programFd, const QStringList& argv);

// How a child of SpawnAndWait ended, in words: "exited with code N", "ended by signal N (name)",
// or "could not be started or waited for" when there is no status.
QString DescribeWaitStatus(const std::optional<int>& status);

// Starts `program` with no arguments as a process of its own that nobody waits for (it is
// reaped by init). Does nothing unless `program` is itself (not through a link) a regular file
// that we may execute, owned by us or by root, and writable by nobody but its owner. Returns
// whether it was started.
bool SpawnDetached(const QString& program);

// Adds the owner's execute bit to a file's mode. Returns false when the mode cannot be changed.
bool MakeExecutableForOwner(const QString& path);

} // namespace heyu
