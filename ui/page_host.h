// The page host: the main window's pages keyed by dialog template id, built once and switched by
// WM_SHOW_PAGE.
#pragma once

#include "ui/ibuild.h"

#include <map>

namespace heyu {

using PageMap = std::map<int, IBuild*>;

// Builds every page in ascending key order with `parent` as their parent window.
void BuildPages(const PageMap& pages, QWidget* parent);

// One pass in ascending key order: the page keyed `id` is shown and started with `param` unless it
// is already visible; every other visible page is hidden. An unknown id hides them all.
void ShowPageIn(const PageMap& pages, int id, const QString& param);

} // namespace heyu
