// How the installer process ends once its main window is gone.
#pragma once

namespace heyu {

// Flushes the standard streams and ends the process at once, without static destructors or the
// application object's teardown. An installation worker may still be running: it is neither
// stopped nor waited for, and this way it never meets an object destroyed under its feet.
[[noreturn]] void EndProcess(int exitCode);

} // namespace heyu
