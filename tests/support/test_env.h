// Test helpers: temporary folders, environment overrides, event-loop waits.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <optional>

namespace heyu::test {

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// Processes Qt events until `done` returns true or `timeoutMs` has passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Processes Qt events for `ms` milliseconds.
void PumpEvents(int ms);

// The folder of the test server scripts (HEYU_TEST_SERVERS, set by CTest).
QString ServersDir();

// Reads a whole file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes a whole file, creating its folder; returns false on failure.
bool WriteFile(const QString& path, const QByteArray& bytes);
// Makes the folder `path` (its parents too) with mode 0700, as the installer wants the folders
// TMPDIR and XDG_RUNTIME_DIR name; returns false on failure.
bool MakePrivateFolder(const QString& path);
// The type and permission bits of `path` itself (a link is not followed); 0 when it is missing.
mode_t ModeOf(const QString& path);

} // namespace heyu::test
