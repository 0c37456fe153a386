/*
 * Builds the pages under one parent and switches between them by id, hiding the visible pages that
 * do not match.
 */
#include "shell/page_host.h"

namespace heyu {

void BuildPages(const PageMap& pages, QWidget* parent) {
    for (const auto& [id, page] : pages)
        page->BuildPage(parent);
}

LRESULT ShowPageIn(const PageMap& pages, WPARAM id, LPARAM param) {
    for (const auto& [key, page] : pages) {
        if (static_cast<WPARAM>(key) == id) {
            // A page already showing is not started again.
            if (!page->IsPageVisible()) {
                page->ShowPage(SW_SHOW);
                page->StartPage(reinterpret_cast<LPCWSTR>(param));
            }
        } else if (page->IsPageVisible()) {
            page->ShowPage(SW_HIDE);
        }
    }
    return 0;
}

} // namespace heyu
