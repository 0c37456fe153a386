// The banner view as a loadable module. The browser engine's libraries take several times longer
// to load than the whole window takes to show, so the installer does not link them: it loads this
// module once its window has painted, and the window shows at once.
#include "controls/banner_module.h"

#include "controls/html_view_ex.h"

extern "C" Q_DECL_EXPORT QWidget* heyu_create_banner(QWidget* parent, const QString* url) {
    auto* view = new heyu::CHtmlViewEx(parent); // owned by `parent`, like every child widget
    view->SetSilent(true);
    if (url)
        view->Navigate(*url);
    return view;
}
