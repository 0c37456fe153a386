// Where the engine's servers are. The hosts come from the build (CMake cache variables
// HEYU_UPDATE_HOST, HEYU_DOWNLOAD_HOST); ports and paths are fixed. The engine reads its URLs from
// this one object, so tests can point a run at servers on loopback ports. The banner page and the
// install report keep their URLs with the layers that use them (shell/banner_settings.h,
// install/report_settings.h).
#pragma once

#include "engine/manifest.h"

#include <QString>
#include <QtGlobal>

namespace heyu {

struct ServerSettings {
    QString manifestUrl;          // ftp://<update host>:888/Skin/dlheyu.txt
    QString defaultPackageUrl;    // http://<download host>/heyu_setup.exe
    int connectTimeoutMs = 21000; // connect time-out of the latency probe and the report (Windows' default)
    // The downloader's limits, in seconds. The connect phase, for FTP up to the server's greeting,
    // is bounded by the first. A transfer that receives nothing for the second is broken off like
    // a cut connection: without it a peer that accepts and never answers, or stops sending, would
    // hold the installation forever.
    int downloadConnectTimeoutS = 100;
    int downloadStallTimeoutS = 100;
    // The most of a manifest that is fetched (engine/manifest.h: the most that is read). One that
    // goes on beyond this (a peer sending without end) is cut there and read as far as it came,
    // like any manifest broken off, and fills no disk.
    qint64 manifestSizeLimit = kManifestSizeCap;
    // Retries of a package transfer that broke off. An attempt that brought new bytes is followed
    // by the next at once; attempts in a row that brought nothing wait the first delay, doubled
    // each time up to the largest, and after `attemptsWithoutProgress` of them the mirror is left
    // for the next. No mirror gets more than `attemptsPerMirror` attempts, and no retry starts once
    // `retryBudgetS` seconds have passed since the first attempt of the run.
    int retryFirstDelayMs = 1000;
    int retryMaxDelayMs = 8000;
    int attemptsWithoutProgress = 5;
    int attemptsPerMirror = 64;
    int retryBudgetS = 900;
    // The most of a package without a signed size that is fetched (a signed one: its size).
    qint64 packageSizeCap = qint64{4} << 30;
    // The manifest is a few hundred bytes: a server that drops the connect attempts or accepts and
    // never answers is given up after this many seconds, not after the package's limits, and the
    // run goes on with the built-in URL.
    int manifestTimeLimitS = 15;
    // The certificate authorities an HTTPS mirror's certificate must chain to, as one PEM file.
    // Empty: the system's certificate store, which is what an installation uses.
    QString caBundlePath;
};

// The settings built from the build's host names.
ServerSettings DefaultServerSettings();

// The process-wide settings. Set them before the first installation starts (tests do); they are
// read, never written, while an installation runs.
ServerSettings& Settings();

} // namespace heyu
