// The banner view: the banner page drawn with Qt's rich text in a read-only view without border,
// scroll bars or context menu, whose right-button presses and double clicks never reach the page,
// navigated once, silent on every failure. The page and its pictures are fetched and made into a
// document on a thread of their own; until that document arrives, and for good when it cannot be
// made, the view shows its parent's background. A link opens in the user's web browser.
#pragma once

#include "controls/banner_page.h"
#include "engine/banner_fetch.h"

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <memory>

namespace heyu {

class CHtmlViewEx : public QTextBrowser {
    Q_OBJECT
public:
    explicit CHtmlViewEx(QWidget* parent = nullptr);
    ~CHtmlViewEx() override;

    // Fetches and shows `url` the first time it is called; later calls do nothing. Returns at once.
    void Navigate(const QString& url);

    // The limits of the fetch and of the pictures; set before Navigate (tests narrow them).
    void SetLimits(const BannerLimits& fetch, const BannerPageLimits& page);

    // Shows a page made elsewhere (BuildBannerContent), as Navigate does once its page is made.
    void ShowPage(BannerContent content);

    // Whether the page's document has arrived and is shown.
    bool pageShown() const { return m_bPageShown; }

    // The page's address after redirects, against which its links resolve; empty until shown.
    QUrl pageUrl() const { return m_pageUrl; }

Q_SIGNALS:
    // The fetch and build have ended: with the page shown, or with nothing (silently).
    void pageFinished(bool shown);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Link;
    void PlayMovie(const BannerMovie& movie);
    void OpenLink(const QUrl& link);

    std::shared_ptr<Link> m_link; // shared with the fetching thread
    BannerLimits m_fetchLimits;
    BannerPageLimits m_pageLimits;
    QUrl m_pageUrl;
    bool m_bNavigated = false;
    bool m_bPageShown = false;
};

} // namespace heyu
