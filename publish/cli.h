// The command line of heyu-publish: its commands, their usage text and exit statuses.
#pragma once

#include <QStringList>

#include <cstdio>

namespace heyu::publish {

enum ExitStatus : int {
    kExitOk = 0,         // done; for check: every mirror would give a verified installation
    kExitMirrors = 1,    // check: at least one mirror would not
    kExitNotVouched = 1, // verify-file: the signature or the SHA-256 does not hold
    kExitUsage = 2,      // wrong usage, or an argument refused (a mirror URL, a number, a key)
    kExitIo = 3,         // a file or the manifest could not be read or written
};

// The usage text printed by --help.
const char* UsageText();

// Runs one command line (without the program name); writes results to `out`, messages and the
// progress line to `err`. Returns the exit status.
int RunCommandLine(const QStringList& args, std::FILE* out, std::FILE* err);

} // namespace heyu::publish
