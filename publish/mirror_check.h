// `heyu-publish check`: what an installation would meet at every mirror of a manifest, found the
// way the installer finds it (its manifest reader, its connect probe, its downloader, its ranking).
#pragma once

#include "engine/mirror.h"
#include "install/package_signature.h"
#include "install/publisher_keys.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace heyu::publish {

struct CheckOptions {
    std::vector<PublicKey> keys; // the keys an installer trusts; none: it ignores [Sign]
    bool quick = false;          // ask only for the size (a request without body), download nothing
    std::int64_t nowUnix = 0;    // the time expiries are judged at
};

// The manifest's MD5 against what the mirror delivered.
enum class Md5Verdict { Match, Mismatch, NoDigest, NotChecked };
const char* Md5VerdictName(Md5Verdict verdict);

// What one mirror gives.
struct MirrorRow {
    int index = 0; // key in [DLurl]
    QString url;
    std::int64_t latency = -1; // connect ticks (ns) as the installer measures them; -1 unreachable
    // The answer to a request without body: "HTTP 200", "FTP 213", or libcurl's error text.
    QString status;
    bool statusOk = false;  // a 2xx HTTP answer, or an FTP answer that gave the size
    std::int64_t size = -1; // bytes delivered (full check) or announced (quick); -1 unknown
    QString redirect;       // where a 3xx answer points; the installer does not follow it
    Md5Verdict md5 = Md5Verdict::NotChecked;
    // Nothing when no signature was checked (no key, or a quick check).
    std::optional<SignatureVerdict> signature;
    bool ok = false; // an installation from this mirror would be verified (quick: size right)
    QString problem; // why not, in a few words; empty when ok
};

struct CheckResult {
    std::vector<MirrorRow> rows;
    int chosen = -1; // index into rows of the mirror the installer would pick; -1 without rows
    bool allOk() const;
};

// Progress of the check: the mirror being looked at (0-based), their count and what is done.
using CheckProgress = std::function<void(int index, int count, const QString& step)>;

// Checks every mirror of `entries` (as ReadManifest gives them) one after another.
CheckResult CheckMirrors(const std::vector<MirrorEntry>& entries, const CheckOptions& options,
                         const CheckProgress& progress = nullptr);

// The table for people: one row per mirror, then the summary.
QString FormatTable(const CheckResult& result, const CheckOptions& options);

// The same as one JSON object, for scripts.
QByteArray FormatJson(const QString& source, const CheckResult& result, const CheckOptions& options);

} // namespace heyu::publish
