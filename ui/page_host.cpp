/*
 * Builds and switches pages in key order: going from 132 back to 129 shows and starts 129 before
 * 132 is hidden.
 */
#include "ui/page_host.h"

namespace heyu {

void BuildPages(const PageMap& pages, QWidget* parent) {
    for (const auto& [id, page] : pages)
        page->BuildPage(parent);
}

void ShowPageIn(const PageMap& pages, int id, const QString& param) {
    for (const auto& [key, page] : pages) {
        if (key == id) {
            // Asking again for the visible page must not restart it.
            if (!page->IsPageVisible()) {
                page->ShowPage(ShowCommand::Show);
                page->StartPage(param);
            }
        } else if (page->IsPageVisible()) {
            page->ShowPage(ShowCommand::Hide);
        }
    }
}

} // namespace heyu
