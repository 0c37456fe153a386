// Fetches one URL into one file with CDownloader the way the installer does: the transfer on a
// worker thread, its progress messages posted to a target on the main thread's event loop.
// Usage: download_file <url> <file>. Prints "<seconds> <bytes> <progress messages>".
#include "engine/downloader.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Counts the progress messages, as a progress page would handle them.
class ProgressSink : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != static_cast<QEvent::Type>(heyu::WM_DOWNLOAD_PROGRESS))
            return QObject::event(e);
        ++messages;
        return true;
    }
    long messages = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <url> <file>\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromUtf8(argv[1]);
    const QString file = QString::fromUtf8(argv[2]);

    ProgressSink sink;
    heyu::MessageTargetRegistration registration(&sink);
    int result = 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::thread worker([&] {
        heyu::CDownloader downloader;
        result = downloader.Download(url, file, registration.handle());
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    registration.reset();
    std::printf("%.6f %lld %ld\n", seconds, static_cast<long long>(QFileInfo(file).size()), sink.messages);
    return result == 1 ? 0 : 1;
}
