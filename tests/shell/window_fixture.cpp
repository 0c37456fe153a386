/*
 * Drives the real installer window for the shell tests: opens it, clicks its install button, reads
 * its pages and status, and feeds it progress. The helpers use the window without checking it, so
 * OpenWindow must come first.
 */
#include "window_fixture.h"

#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include <thread>

namespace heyu::test {
namespace {

class StateWatch : public QObject {
public:
    StateWatch(QWidget* window, bool& minimiseRequested) : m_window(window), m_requested(minimiseRequested) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends this event after the state has changed, so isMinimized() already tells the new
        // state.
        if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized())
            m_requested = true;
        return false;
    }

private:
    QWidget* m_window;
    bool& m_requested;
};

} // namespace

void WindowFixture::TearDown() {
    // The watch keeps a plain pointer to the window, so it goes first.
    m_stateWatch.reset();
    m_dlg.reset();
    ShellFixture::TearDown();
}

void WindowFixture::OpenWindow() {
    m_dlg = std::make_unique<CSetupShellDlg>();
    m_dlg->Create();
    // Watching starts before show(), so a minimise during showing counts too.
    m_stateWatch = std::make_unique<StateWatch>(m_dlg.get(), m_minimiseRequested);
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
}

std::vector<int> WindowFixture::VisiblePages() const {
    std::vector<int> visible;
    for (const auto& [id, page] : m_dlg->pages())
        if (page->IsPageVisible())
            visible.push_back(id);
    return visible;
}

void WindowFixture::ClickInstall(const QString& folder) {
    page1()->folderEdit()->setText(folder);
    QTest::mouseClick(&page1()->installButton(), Qt::LeftButton);
}

QString WindowFixture::Status() const {
    return page2()->statusLine().caption();
}

void WindowFixture::PostProgress(std::int64_t total, std::int64_t received) {
    const WindowHandle hwnd = page2()->GetSafeHwnd();
    // Joining first guarantees the message is queued before the next line delivers it; 250,000 of
    // 1,000,000 then reads as 25% on return.
    std::thread([=] { PostMessage(hwnd, WM_DOWNLOAD_PROGRESS, total, received); }).join();
    QCoreApplication::sendPostedEvents(page2());
}

} // namespace heyu::test
