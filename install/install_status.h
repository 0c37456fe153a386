// What the installation worker tells its page besides the download progress: what it is doing
// while no progress shows (WM_INSTALL_STATUS, posted, wParam an InstallStatus, lParam its detail),
// and why a run failed (WM_INSTALL_STATE's lParam when wParam is InstallState::Failed).
#pragma once

namespace heyu {

// WM_INSTALL_STATUS's wParam. The page words each one; lParam carries the detail named here.
enum class InstallStatus : int {
    ConnectingServer = 1, // the manifest is being fetched from the update server
    SelectingMirror = 2,  // the mirrors' connects are being timed
    Retrying = 3,         // a transfer broke off; lParam: seconds until the next attempt
    NextMirror = 4,       // the mirror kept failing; lParam: the number of the mirror tried now, from 1
    Restarting = 5,       // the server cannot resume: the package starts again from zero
    CheckingPackage = 6,  // the package is being checked
};

// WM_INSTALL_STATE's lParam with InstallState::Failed: the cause the page names.
enum class FailureCause : int {
    Unspecified = 0,
    Folder = 1,       // the installation folder cannot be made or used
    Network = 2,      // no server or mirror delivered the package
    PackageCheck = 3, // the package failed its digest or signature
    DiskFull = 4,     // not enough free space for the package
    SetupProgram = 5, // the setup program failed or could not start
    NoCurl = 6,       // no libcurl on the system: nothing can be downloaded
};

} // namespace heyu
