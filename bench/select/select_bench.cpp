// SelectMirror over a manifest of 20 mirrors on loopback, of which 5 never answer (full accept
// queues), with the connect time-out at 2 s. The manifest comes from the FTP test server.
// Last line: "select <median seconds of one SelectMirror>".
#include "bench/lib/bench_stats.h"
#include "engine/mirror.h"
#include "engine/settings.h"
#include "loopback_peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Starts the FTP test server on a free loopback port serving `root`; returns its port, or 0.
int StartFtpServer(QProcess& server, const QString& root) {
    // Only the server's standard error is passed through; its standard output stays with this
    // QProcess, because the port is read from there.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(HEYU_SOURCE_DIR "/tests/servers/ftp_server.py"), QStringLiteral("--root"), root});
    if (!server.waitForStarted(10000))
        return 0;
    // The 15 s limit applies to each wait for output, not to the whole start. A line that arrives
    // in pieces stays buffered until it is complete, and other lines are skipped. "PORT 2121"
    // gives 2121. If the server exits or falls silent first, the loop ends and the result is 0.
    while (server.waitForReadyRead(15000)) {
        while (server.canReadLine()) {
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("PORT "))
                return line.mid(5).toInt();
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An argument that is not a number parses as 0 and is raised to one round, so the median below
    // has at least one value.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir().mkpath(dir.filePath("ftp/Skin")) || !QDir().mkpath(dir.filePath("tmp")) ||
        !QFile::setPermissions(dir.filePath("tmp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return 1;
    ::setenv("TMPDIR", dir.filePath("tmp").toUtf8().constData(), 1);
    ::setenv("no_proxy", "*", 1);

    // These own the listeners until main returns, so the ports named in the manifest stay open
    // through all the rounds.
    std::vector<std::unique_ptr<heyu::test::LoopbackListener>> live;
    std::vector<std::unique_ptr<heyu::test::BlackholeListener>> dead;
    QByteArray manifest = "[DLurl]\r\n";
    for (int i = 0; i < 20; ++i) {
        QString url;
        // True for i = 2, 6, 10, 14 and 18: five silent mirrors spread among fifteen that answer.
        if (i % 4 == 2) {
            dead.push_back(std::make_unique<heyu::test::BlackholeListener>());
            if (!dead.back()->ok())
                return 1;
            url = dead.back()->url("http", "heyu_setup.exe");
        } else {
            live.push_back(std::make_unique<heyu::test::LoopbackListener>());
            if (!live.back()->ok())
                return 1;
            url = live.back()->url("http", "heyu_setup.exe");
        }
        manifest += QByteArray::number(i) + '=' + url.toUtf8() + "\r\n";
    }
    manifest += "[MD5]\r\nMd5=d41d8cd98f00b204e9800998ecf8427e\r\n";
    QFile file(dir.filePath("ftp/Skin/dlheyu.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(manifest) != manifest.size())
        return 1;
    // Closing flushes the buffered text to disk, so the server started next finds the whole
    // manifest.
    file.close();

    // Declared after the temporary folder and so destroyed before it: on an early return the
    // server is killed before its root is removed.
    QProcess ftp;
    const int ftpPort = StartFtpServer(ftp, dir.filePath("ftp"));
    if (ftpPort == 0) {
        std::fprintf(stderr, "FTP server did not start\n");
        return 1;
    }
    // The downloader's transfers trace to standard error by design; keep that out of the figures.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Done after the server has started, so the server keeps the original standard error. From
    // here on this process's own failures show only in the exit status.
    if (devNull >= 0) {
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
    // Not one of the 20 manifest entries, so the counts printed below leave it out.
    heyu::test::LoopbackListener builtIn;
    heyu::Settings().manifestUrl = QStringLiteral("ftp://127.0.0.1:%1/Skin/dlheyu.txt").arg(ftpPort);
    heyu::Settings().defaultPackageUrl = builtIn.url("http", "heyu_setup.exe");
    heyu::Settings().connectTimeoutMs = 2000;
    std::printf("%zu mirrors answer, %zu never do; connect time-out %d ms\n", live.size(), dead.size(),
                heyu::Settings().connectTimeoutMs);

    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const heyu::MirrorEntry entry = heyu::SelectMirror();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::printf("round %d: %.3f s, chose %s (latency %lld ns)\n", r + 1, seconds.back(),
                    entry.url.toUtf8().constData(), static_cast<long long>(entry.latency));
        // The round's line is already printed, so a failed choice can still be seen in the output.
        if (entry.latency < 0)
            return 1;
    }
    ftp.kill();
    ftp.waitForFinished(5000);
    std::printf("select %.3f\n", heyu::bench::Median(seconds));
    return 0;
}
