// The run log for support: one file per run of the installer under $XDG_STATE_HOME/heyu-setup/
// (default ~/.local/state/heyu-setup/), named by the run's start time, the newest few kept.
//
// Every layer writes the facts it knows (stages, sources, probes, transfers, verdict, report,
// setup status, libcurl's trace) from any thread. Each line carries the seconds since the log was
// opened (monotonic) and the writing thread's id, and goes to the file in one write() at once, so
// a crash keeps every line written before it. A log that cannot be opened or written changes
// nothing for the installation: the lines are dropped.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace heyu {

// How many run logs stay in the folder, the new one included.
inline constexpr int kRunLogsKept = 5;

// The folder of the run logs: $XDG_STATE_HOME/heyu-setup when that is an absolute path, else
// ~/.local/state/heyu-setup.
QString RunLogFolder();

// Opens this run's log in RunLogFolder() and deletes the oldest logs beyond `keep`. The folder is
// made 0700 (missing parents too), and refused when it is a link or not ours; the file is new,
// 0600, and never reached through a link. Returns the log's path; empty when no log could be had.
// A log already open stays open and its path is returned.
QString OpenRunLog(int keep = kRunLogsKept);

// The open log's path; empty when none is open.
QString RunLogPath();

// Whether lines are written anywhere.
bool RunLogIsOpen();

// Appends `text` as one line, or one line per line break in it; trailing line breaks are dropped
// and control characters other than tab are written as \xNN. Safe from any thread; nothing
// happens when no log is open.
void RunLog(const QString& text);
// The same for narrow text taken as UTF-8 (libcurl's trace).
void RunLogUtf8(QByteArrayView text);

// Closes the log; later lines are dropped until it is opened again. The program keeps its log
// open to the end; tests close it to read it whole or open another.
void CloseRunLog();

// Milliseconds of a span of MonotonicTicks, with three decimals, e.g. "12.345 ms".
QString TicksAsMilliseconds(std::int64_t ticks);

namespace detail {
// The file name of a log started at `start` (local time) by process `pid`:
// heyu-setup-YYYYMMDD-HHMMSS-<pid>.log; `attempt` > 1 adds "-<attempt>" before ".log" (a name
// already taken).
QString RunLogFileName(const QDateTime& start, std::int64_t pid, int attempt = 1);
// OpenRunLog with the folder, start time and process id given (tests).
QString OpenRunLogIn(const QString& folder, const QDateTime& start, std::int64_t pid, int keep);
} // namespace detail

} // namespace heyu
