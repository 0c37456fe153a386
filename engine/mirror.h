// Mirror selection: the manifest from the update server, one timed TCP connect per mirror, the
// fastest mirror with the package's expected MD5 text.
#pragma once

#include "engine/package_statement.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace heyu {

struct MirrorEntry {
    std::int64_t latency = -1; // ticks of one TCP connect; -1 = unreachable
    QString url;               // package URL
    QString md5;               // expected MD5 text; empty when none is known
    PackageStatement sign{};   // the manifest's [Sign] section; empty when it has none
    bool builtIn = false;      // the built-in package URL rather than a mirror of the manifest
};

// Fetches the manifest, probes the mirrors and the built-in URL, returns the fastest entry (ties in
// manifest order, unreachable last), or the built-in one when the manifest lists none.
// `manifestDone`, when given, is called once the manifest fetch has ended, whatever its result,
// before the mirrors' connects are timed.
MirrorEntry SelectMirror(const std::function<void()>& manifestDone = {});

// Every place the package may come from, best first: the entry SelectMirror returns, the other
// mirrors of the manifest by the latency their probes measured (those not measured after them, in
// manifest order), and last the built-in URL with the manifest's digest and statement (builtIn
// set). Without mirrors in the manifest, the built-in entry alone. `manifestDone` as above.
std::vector<MirrorEntry> SelectMirrors(const std::function<void()>& manifestDone = {});

} // namespace heyu
