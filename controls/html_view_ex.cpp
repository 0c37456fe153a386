#include "controls/html_view_ex.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QMovie>
#include <QPalette>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace heyu {

// What the view and its fetching thread share: the view's address while it lives. The thread
// posts its result to the view under the lock; the view's destructor clears the address under the
// same lock and asks the thread to stop, so nothing is ever posted to a view that is gone.
struct CHtmlViewEx::Link {
    std::mutex mutex;
    CHtmlViewEx* view = nullptr;
    std::atomic<bool> cancelled{false};
};

namespace {

constexpr int kMinFrameMs = 20;

bool IsWebUrl(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

CHtmlViewEx::CHtmlViewEx(QWidget* parent) : QTextBrowser(parent), m_link(std::make_shared<Link>()) {
    m_link->view = this;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    // A picture to look at: no focus, no selection; links answer the mouse only.
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Until a page paints its own, the window's background shows through.
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    connect(this, &QTextBrowser::anchorClicked, this, &CHtmlViewEx::OpenLink);
}

CHtmlViewEx::~CHtmlViewEx() {
    std::lock_guard lock(m_link->mutex);
    m_link->view = nullptr;
    m_link->cancelled = true;
}

void CHtmlViewEx::SetLimits(const BannerLimits& fetch, const BannerPageLimits& page) {
    m_fetchLimits = fetch;
    m_pageLimits = page;
}

void CHtmlViewEx::Navigate(const QString& url) {
    if (m_bNavigated)
        return;
    m_bNavigated = true;
    // Fetching, parsing and decoding all happen on this thread; the window's thread only lays the
    // finished document out and paints it. Like the installation's worker, it holds nothing of the
    // window but the shared link, and is never waited for.
    std::thread([link = m_link, url, ratio = devicePixelRatioF(), fetchLimits = m_fetchLimits,
                 pageLimits = m_pageLimits] {
        BannerFetcher fetcher(fetchLimits, &link->cancelled);
        std::optional<BannerContent> content;
        if (std::optional<BannerResource> page = fetcher.Fetch(url))
            content = BuildBannerContent(
                *page, ratio, [&](const QString& resource) { return fetcher.Fetch(resource); }, pageLimits);
        if (content && !content->document)
            content.reset(); // beyond the limits: not shown
        std::lock_guard lock(link->mutex);
        if (!link->view)
            return; // the document, still this thread's, goes with it
        auto result = std::make_shared<std::optional<BannerContent>>(std::move(content));
        if (*result)
            (*result)->document->moveToThread(link->view->thread());
        CHtmlViewEx* view = link->view;
        QMetaObject::invokeMethod(
            view,
            [view, result] {
                if (*result)
                    view->ShowPage(std::move(**result));
                else
                    Q_EMIT view->pageFinished(false);
            },
            Qt::QueuedConnection);
    }).detach();
}

void CHtmlViewEx::ShowPage(BannerContent content) {
    m_pageUrl = content.pageUrl;
    QTextDocument* document = content.document.release();
    document->setParent(this);
    // The view's first, empty document goes with the control that made it.
    setDocument(document);
    // The body's background fills the whole banner, as in a browser, not only the page's text.
    if (const QBrush body = document->rootFrame()->frameFormat().background(); body.style() != Qt::NoBrush) {
        QPalette palette = this->palette();
        palette.setBrush(QPalette::Base, body);
        setPalette(palette);
        viewport()->setAutoFillBackground(true);
    }
    for (const BannerMovie& movie : content.movies)
        PlayMovie(movie);
    m_bPageShown = true;
    Q_EMIT pageFinished(true);
}

void CHtmlViewEx::PlayMovie(const BannerMovie& movie) {
    auto* player = new QMovie(this);
    auto* buffer = new QBuffer(player);
    buffer->setData(movie.bytes);
    buffer->open(QIODevice::ReadOnly);
    player->setDevice(buffer);
    player->setCacheMode(QMovie::CacheNone);
    const QUrl name = movie.name;
    const qreal ratio = movie.devicePixelRatio;
    connect(player, &QMovie::frameChanged, this, [this, player, name, ratio] {
        QImage frame = player->currentImage();
        // A frame unlike the first in size would move the page about: it is not shown.
        const QSize first = document()->resource(QTextDocument::ImageResource, name).value<QImage>().size();
        if (frame.isNull() || frame.size() != first)
            return;
        frame.setDevicePixelRatio(ratio);
        document()->addResource(QTextDocument::ImageResource, name, frame);
        viewport()->update();
    });
    // Frames are stepped here rather than by the movie's own clock: a GIF may ask for no delay at
    // all, which would keep the window's thread decoding frames without a pause. As in browsers, a
    // frame stays at least kMinFrameMs.
    auto* clock = new QTimer(player);
    clock->setSingleShot(true);
    connect(clock, &QTimer::timeout, player, [player, clock, loops = 0]() mutable {
        if (!player->jumpToNextFrame()) {
            if (player->loopCount() >= 0 && ++loops > player->loopCount())
                return;
            player->jumpToFrame(0);
        }
        clock->start(std::max(player->nextFrameDelay(), kMinFrameMs));
    });
    player->jumpToFrame(0);
    clock->start(std::max(player->nextFrameDelay(), kMinFrameMs));
}

void CHtmlViewEx::OpenLink(const QUrl& link) {
    const QUrl target = m_pageUrl.resolved(link);
    if (IsWebUrl(target))
        QDesktopServices::openUrl(target);
}

QVariant CHtmlViewEx::loadResource(int, const QUrl&) {
    // Everything the page shows came with its document; nothing is read from files.
    return {};
}

void CHtmlViewEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        return event->accept(); // consumed: it never reaches the page
    QTextBrowser::mousePressEvent(event);
}

void CHtmlViewEx::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        return event->accept();
    QTextBrowser::mouseDoubleClickEvent(event);
}

void CHtmlViewEx::wheelEvent(QWheelEvent* event) {
    // The page stays where its author put it.
    event->ignore();
}

void CHtmlViewEx::scrollContentsBy(int, int) {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

} // namespace heyu
