#include "engine/mirror.h"

#include "engine/concurrent_probe.h"
#include "engine/downloader.h"
#include "engine/manifest.h"
#include "engine/settings.h"
#include "platform/run_log.h"
#include "platform/temp.h"

#include <memory>

namespace heyu {

namespace {

MirrorEntry LogChoice(const QString& what, MirrorEntry entry) {
    RunLog(QStringLiteral("mirror chosen (%1): %2, latency %3, expected MD5 \"%4\"")
               .arg(what, entry.url,
                    entry.latency < 0 ? QStringLiteral("unreachable") : TicksAsMilliseconds(entry.latency),
                    entry.md5));
    return entry;
}

} // namespace

MirrorEntry SelectMirror(const std::function<void()>& manifestDone) {
    const ServerSettings& settings = Settings();
    // Copies: probes that are called off may still be ending after this call has returned.
    const QString defaultUrl = settings.defaultPackageUrl;
    const int timeoutMs = settings.connectTimeoutMs;

    // The built-in URL is probed first, alongside the manifest fetch. Its latency matters only when
    // the manifest yields no mirror; otherwise the probe is called off.
    ProbeRace defaultProbe({defaultUrl}, timeoutMs, 1);
    auto defaultEntry = [&] {
        return LogChoice(QStringLiteral("the built-in URL"),
                         MirrorEntry{defaultProbe.winner().latency, defaultUrl, QString()});
    };

    const QString tempDir = GetTempPath();
    const QString manifestPath =
        tempDir.isEmpty() ? QString() : GetTempFileName(tempDir, QStringLiteral("mdl"));
    // The copy is left in the temporary folder.
    const auto downloader = std::make_unique<CDownloader>();
    downloader->SetSizeLimit(settings.manifestSizeLimit);
    downloader->SetTimeLimit(settings.manifestTimeLimitS);
    const bool fetched = downloader->Download(settings.manifestUrl, manifestPath, WindowHandle{}) != 0;
    if (manifestDone)
        manifestDone();
    if (!fetched)
        return defaultEntry();

    const std::vector<MirrorEntry> entries = ReadManifest(manifestPath);
    RunLog(QStringLiteral("manifest %1 lists %2 mirror(s)")
               .arg(settings.manifestUrl, QString::number(entries.size())));
    if (entries.empty())
        return defaultEntry();

    std::vector<QString> urls;
    urls.reserve(entries.size());
    for (const MirrorEntry& e : entries)
        urls.push_back(e.url);
    ProbeRace race(std::move(urls), timeoutMs);
    const ProbeWinner best = race.winner();
    MirrorEntry chosen = entries[best.index];
    chosen.latency = best.latency;
    return LogChoice(QStringLiteral("the fastest of the manifest"), chosen);
}

} // namespace heyu
