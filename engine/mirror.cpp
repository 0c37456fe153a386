#include "engine/mirror.h"

#include "engine/concurrent_probe.h"
#include "engine/downloader.h"
#include "engine/manifest.h"
#include "engine/masked_url.h"
#include "engine/settings.h"
#include "platform/run_log.h"
#include "platform/temp.h"

#include <algorithm>
#include <memory>

namespace heyu {

namespace {

MirrorEntry LogChoice(const QString& what, MirrorEntry entry) {
    RunLog(QStringLiteral("mirror chosen (%1): %2, latency %3, expected MD5 \"%4\"")
               .arg(what, MaskedUrl(entry.url),
                    entry.latency < 0 ? QStringLiteral("unreachable") : TicksAsMilliseconds(entry.latency),
                    entry.md5));
    return entry;
}

} // namespace

MirrorEntry SelectMirror(const std::function<void()>& manifestDone) {
    return SelectMirrors(manifestDone).front();
}

std::vector<MirrorEntry> SelectMirrors(const std::function<void()>& manifestDone) {
    const ServerSettings& settings = Settings();
    // Copies: probes that are called off may still be ending after this call has returned.
    const QString defaultUrl = settings.defaultPackageUrl;
    const int timeoutMs = settings.connectTimeoutMs;

    // The built-in URL is probed first, alongside the manifest fetch. Its latency matters only when
    // the manifest yields no mirror; otherwise the probe is called off.
    ProbeRace defaultProbe({defaultUrl}, timeoutMs, 1);
    auto defaultEntry = [&]() -> std::vector<MirrorEntry> {
        MirrorEntry entry{defaultProbe.winner().latency, defaultUrl, QString()};
        entry.builtIn = true;
        return {LogChoice(QStringLiteral("the built-in URL"), entry)};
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
               .arg(MaskedUrl(settings.manifestUrl), QString::number(entries.size())));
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
    std::vector<MirrorEntry> order{LogChoice(QStringLiteral("the fastest of the manifest"), chosen)};

    // The rest for when the first keeps failing. Probes called off once the winner was certain
    // have no latency; they follow the measured ones.
    const std::vector<std::int64_t> latencies = race.measured();
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != best.index)
            rest.push_back(i);
    std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) {
        const std::int64_t la = latencies[a], lb = latencies[b];
        return la >= 0 && (lb < 0 || la < lb);
    });
    for (std::size_t i : rest) {
        MirrorEntry e = entries[i];
        e.latency = latencies[i];
        order.push_back(e);
    }
    MirrorEntry fallback{-1, defaultUrl, chosen.md5, chosen.sign, true};
    order.push_back(fallback);
    return order;
}

} // namespace heyu
