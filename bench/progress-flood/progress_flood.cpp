// A worker thread posts 100,000 WM_DOWNLOAD_PROGRESS messages as fast as it can to a real progress
// page on the offscreen platform. Measured: the time from the last post until the page has painted
// the final percentage in its status line and the final position of its bar. Rounds end on
// different percentages, so every round's final text is new to the page.
// Prints the process's peak resident memory. Last line: "progress-flood <median ms>".
#include "bench/lib/bench_stats.h"
#include "controls/skin_images.h"
#include "ui/page2.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 100000;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Watches the page: counts the progress messages it receives, and times every paint of the status
// line and of the bar. A paint is let through first and timed once it has been done, so a time
// names a picture that is really there.
class PageWatch : public QObject {
public:
    explicit PageWatch(heyu::CPage2* page) : m_page(page) {
        m_status = const_cast<heyu::ClrButton*>(&page->statusLine());
        m_bar = const_cast<heyu::ClrProgressCtrl*>(&page->progressBar());
        page->installEventFilter(this);
        m_status->installEventFilter(this);
        m_bar->installEventFilter(this);
    }

    // What the page must show at the end of a round.
    void expect(const QString& caption, int pos) {
        m_wantCaption = caption;
        m_wantPos = pos;
        m_statusShownNs = m_barShownNs = 0;
        m_paints = 0;
        m_handled.store(0);
    }
    bool shown() const { return m_statusShownNs != 0 && m_barShownNs != 0; }
    std::int64_t shownNs() const { return std::max(m_statusShownNs, m_barShownNs); }
    int handled() const { return m_handled.load(std::memory_order_relaxed); }
    int paints() const { return m_paints; }
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_page) {
            if (event->type() == static_cast<QEvent::Type>(heyu::WM_DOWNLOAD_PROGRESS))
                m_handled.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (event->type() != QEvent::Paint || (watched != m_status && watched != m_bar))
            return false;
        static_cast<QObject*>(watched)->event(event); // the control's own painting
        const std::int64_t now = NowNs();
        if (watched == m_status)
            ++m_paints;
        if (watched == m_status && m_statusShownNs == 0 && m_status->caption() == m_wantCaption &&
            m_bar->pos() == m_wantPos)
            m_statusShownNs = now;
        if (watched == m_bar && m_barShownNs == 0 && m_bar->pos() == m_wantPos)
            m_barShownNs = now;
        if (shown() && onShown)
            onShown();
        return true;
    }

private:
    heyu::CPage2* m_page;
    heyu::ClrButton* m_status;
    heyu::ClrProgressCtrl* m_bar;
    QString m_wantCaption;
    int m_wantPos = -1;
    std::int64_t m_statusShownNs = 0;
    std::int64_t m_barShownNs = 0;
    int m_paints = 0;
    std::atomic<int> m_handled{0};
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // The page writes its skin files into the private temporary folder: keep them out of the user's.
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;
    ::setenv("TMPDIR", temp.path().toUtf8().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", temp.path().toUtf8().constData(), 1);

    QApplication app(argc, argv);
    heyu::SetSkinErrorReporter([](const QString& message) {
        std::fprintf(stderr, "skin file: %s\n", message.toUtf8().constData());
    });

    QWidget host;
    host.resize(460, 302);
    auto* page = new heyu::CPage2;
    page->BuildPage(&host);
    page->ShowPage(heyu::ShowCommand::Show);
    PageWatch watch(page);

    // The first picture of the page, before any message.
    watch.expect(QString(), 0);
    host.show();
    {
        QEventLoop loop;
        watch.onShown = [&] { loop.quit(); };
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!watch.shown()) {
            std::fprintf(stderr, "the page was never painted\n");
            return 1;
        }
    }
    const long baseKib = heyu::bench::StatusKiB("VmHWM");

    const heyu::WindowHandle hwnd = page->GetSafeHwnd();
    const std::int64_t total = std::int64_t{kMessages} * 100;
    std::vector<double> latencies;
    for (int r = 0; r < rounds; ++r) {
        // Message i reports i * finalPercent of kMessages * 100 bytes: the last one ends on finalPercent.
        const int finalPercent = 100 - r;
        const std::int64_t finalReceived = std::int64_t{kMessages} * finalPercent;
        watch.expect(QStringLiteral("正在下载禾屿，进度%1%").arg(finalPercent),
                     static_cast<int>(finalReceived));

        std::atomic<std::int64_t> firstPostNs{0}, lastPostNs{0}, afterLastPostNs{0};
        std::atomic<int> handledAtLastPost{0};
        QEventLoop loop;
        watch.onShown = [&] { loop.quit(); };
        std::thread worker([&] {
            firstPostNs.store(NowNs());
            for (int i = 1; i <= kMessages; ++i) {
                if (i == kMessages) {
                    handledAtLastPost.store(watch.handled());
                    lastPostNs.store(NowNs());
                }
                heyu::PostMessage(hwnd, heyu::WM_DOWNLOAD_PROGRESS, total, std::int64_t{i} * finalPercent);
            }
            afterLastPostNs.store(NowNs());
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        worker.join();
        if (!watch.shown()) {
            std::fprintf(stderr, "round %d: the final percentage was not shown within 60 s\n", r + 1);
            return 1;
        }
        const double ms = (watch.shownNs() - lastPostNs.load()) / 1e6;
        const double postMs = (afterLastPostNs.load() - firstPostNs.load()) / 1e6;
        latencies.push_back(ms);
        std::printf("round %d: %d posts in %.1f ms, %d of them handled at the last post, status line painted "
                    "%d times; final %d%% shown %.2f ms after the last post\n",
                    r + 1, kMessages, postMs, handledAtLastPost.load(), watch.paints(), finalPercent, ms);
        std::fflush(stdout);
    }

    std::printf("peak memory (VmHWM): %.1f MiB; %.1f MiB before the first flood\n",
                heyu::bench::StatusKiB("VmHWM") / 1024.0, baseKib / 1024.0);
    std::printf("median over %d rounds: %.2f ms (target: at most 50)\n", rounds,
                heyu::bench::Median(latencies));
    std::printf("progress-flood %.2f\n", heyu::bench::Median(latencies));
    std::fflush(stdout);
    // The page's handle goes with the page; nothing posts any more.
    return 0;
}
