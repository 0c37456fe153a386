// The notices of what is linked into the installer (Qt and the code it bundles, libsodium, the
// compiled-in font, the C++ runtime), compiled in and printed by `heyu-setup --licenses`.
#pragma once

#include <cstdio>

namespace heyu {

// Whether the command line asks for the notices: its one argument is --licenses.
bool AsksForLicenses(int argc, char** argv);

// Writes every notice to `out`, each under a heading. Needs no application object and no display.
// Returns false when a notice is missing from the program or the output could not be written.
bool PrintLicenses(std::FILE* out);

} // namespace heyu
