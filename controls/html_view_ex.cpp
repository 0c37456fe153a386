#include "controls/html_view_ex.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace heyu {

namespace {

// The page of the banner: in silent mode it answers the page's own dialogs itself, showing none.
class BannerPage : public QWebEnginePage {
public:
    BannerPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& msg) override {
        if (!silent)
            QWebEnginePage::javaScriptAlert(origin, msg);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
        return silent ? false : QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override {
        return silent ? false : QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        // Script errors are neither shown nor logged while silent.
        if (!silent)
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override {
        return silent ? QStringList() : QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }
};

// The banner keeps nothing on disk: the installer leaves no files behind but those it names, so
// its pages share one profile without storage, made once and released with the application.
QWebEngineProfile* BannerProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        // Shown once and never navigated again: nothing is worth keeping, not even in memory.
        p->setHttpCacheType(QWebEngineProfile::NoCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        QWebEngineSettings* settings = p->settings();
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
        return p;
    }();
    return profile;
}

bool IsRightButtonPress(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

} // namespace

CHtmlViewEx::CHtmlViewEx(QWidget* parent) : QWebEngineView(parent) {
    auto* page = new BannerPage(BannerProfile(), this);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    setPage(page);
}

CHtmlViewEx::~CHtmlViewEx() = default;

void CHtmlViewEx::SetSilent(bool silent) {
    if (auto* banner = dynamic_cast<BannerPage*>(page()))
        banner->silent = silent;
}

void CHtmlViewEx::Navigate(const QString& url) {
    if (m_bNavigated)
        return;
    m_bNavigated = true;
    load(QUrl(url));
}

void CHtmlViewEx::childEvent(QChildEvent* event) {
    // The page is drawn and fed input by child widgets made when it renders; every one of them,
    // and whatever they make in turn, passes its events through eventFilter first.
    if (event->type() == QEvent::ChildAdded && event->child() != this)
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool CHtmlViewEx::eventFilter(QObject* watched, QEvent* event) {
    if (IsRightButtonPress(event))
        return true; // consumed: it never reaches the page
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child != this)
            child->installEventFilter(this);
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace heyu
