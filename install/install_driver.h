// The install driver: one installation from the chosen folder to the end of the silent setup run,
// on a worker thread. It reaches its page only through the page's window handle: download progress
// is posted (WM_DOWNLOAD_PROGRESS) and the state is sent (WM_INSTALL_STATE, the worker waits).
#pragma once

#include "platform/messages.h"

#include <QString>

#include <memory>

namespace heyu {

// Where a run stands, as WM_INSTALL_STATE's wParam carries it (-1, 0, 1).
enum class InstallState : int { RunningSetup = -1, Failed = 0, Succeeded = 1 };

// What the worker knows of its page: copies and a handle, never a pointer to a window.
struct InstallJob {
    WindowHandle m_hWnd{};   // the progress page: target of every message and progress window
    QString m_strInstallDir; // the folder as handed to the page; the driver appends the '/' here
};

// The worker thread procedure; a null job returns at once. Always returns 0.
unsigned InstallThreadProc(std::unique_ptr<InstallJob> job);

// Starts InstallThreadProc on a detached thread with a copy of `job`.
void StartInstallThread(const InstallJob& job);

// Waits until every thread that StartInstallThread started has returned, at most `timeoutMs`;
// true when none is left. The program never waits for its worker (it ends the process instead);
// tests do, before they change what a worker still reads (settings, paths, folders).
bool WaitForInstallThreadsForTesting(int timeoutMs);

// The driver proper; true when the setup program was run to its end and succeeded.
bool RunInstall(InstallJob& job);

// "heyu" followed by the installer executable's file name; empty when the path holds no '/'.
QString GetLocalPackageName();

// Runs the package open at `programFd` (the file checked, whatever `packagePath` names by now)
// with "/S" and "/D=<folder>" and waits for it; true when it started and ended with exit code 0.
bool RunSetupPackage(const InstallJob& job, const QString& packagePath, int programFd);

} // namespace heyu
