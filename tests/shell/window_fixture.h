// The main window in a test: created and shown as the application object shows it, without its
// modal loop, so the test drives it event by event.
#pragma once

#include "shell_fixture.h"

#include "shell/page1.h"
#include "shell/page3.h"
#include "shell/setup_shell_dlg.h"
#include "ui/page2.h"

#include <memory>
#include <vector>

namespace heyu::test {

class WindowFixture : public ShellFixture {
protected:
    void TearDown() override;

    // Creates the window (its OnInitDialog) and shows it.
    void OpenWindow();

    CPage1* page1() const { return Page<CPage1>(CPage1::IDD); }
    CPage2* page2() const { return Page<CPage2>(CPage2::IDD); }
    CPage3* page3() const { return Page<CPage3>(CPage3::IDD); }

    // The keys of the pages that are visible on the window, in key order.
    std::vector<int> VisiblePages() const;

    // Types `folder` into the location page and clicks its install button.
    void ClickInstall(const QString& folder);

    // The progress page's status line.
    QString Status() const;

    // Posts a progress message to the progress page from another thread, as the downloader does,
    // and lets the page handle it.
    void PostProgress(std::int64_t total, std::int64_t received);

    // Whether the window has been asked to go to the task bar since it opened. Under Wayland the
    // compositor never tells a client that it is minimised, so the window's state forgets it again.
    bool MinimiseRequested() const { return m_minimiseRequested; }

    std::unique_ptr<CSetupShellDlg> m_dlg;

private:
    bool m_minimiseRequested = false;
    std::unique_ptr<QObject> m_stateWatch;

    template <class P> P* Page(int id) const {
        const auto it = m_dlg->pages().find(id);
        return it == m_dlg->pages().end() ? nullptr : dynamic_cast<P*>(it->second);
    }
};

} // namespace heyu::test
