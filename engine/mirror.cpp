#include "engine/mirror.h"

#include "engine/concurrent_probe.h"
#include "engine/downloader.h"
#include "engine/manifest.h"
#include "engine/settings.h"
#include "platform/run_log.h"
#include "platform/temp.h"

#include <algorithm>
#include <memory>
#include <tuple>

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

void RankByLatency(std::vector<MirrorEntry>& entries) {
    // Stable, so equal latencies keep manifest order; unreachable (-1) after every measured one.
    std::stable_sort(entries.begin(), entries.end(), [](const MirrorEntry& a, const MirrorEntry& b) {
        return std::make_tuple(a.latency < 0, a.latency) < std::make_tuple(b.latency < 0, b.latency);
    });
}

MirrorEntry SelectMirror() {
    const ServerSettings& settings = Settings();

    // The built-in URL is probed first, alongside the manifest fetch.
    BackgroundProbe defaultProbe(settings.defaultPackageUrl);
    auto defaultEntry = [&] {
        return LogChoice(QStringLiteral("the built-in URL"),
                         MirrorEntry{defaultProbe.result(), settings.defaultPackageUrl, QString()});
    };

    const QString tempDir = GetTempPath();
    const QString manifestPath =
        tempDir.isEmpty() ? QString() : GetTempFileName(tempDir, QStringLiteral("mdl"));
    // The copy is left in the temporary folder.
    const std::unique_ptr<IDownloader> downloader = std::make_unique<CDownloader>();
    if (!downloader->Download(Wz(settings.manifestUrl), Wz(manifestPath), 0))
        return defaultEntry();

    std::vector<MirrorEntry> entries = ReadManifest(manifestPath);
    RunLog(QStringLiteral("manifest %1 lists %2 mirror(s)")
               .arg(settings.manifestUrl, QString::number(entries.size())));
    if (entries.empty())
        return defaultEntry();

    std::vector<QString> urls;
    urls.reserve(entries.size());
    for (const MirrorEntry& e : entries)
        urls.push_back(e.url);
    const std::vector<std::int64_t> latencies = MeasureConnectLatencies(urls);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].latency = latencies[i];
    RankByLatency(entries);
    return LogChoice(QStringLiteral("the fastest of the manifest"), entries.front());
}

} // namespace heyu
