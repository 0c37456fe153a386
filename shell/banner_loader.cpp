#include "shell/banner_loader.h"

#include "controls/banner_module.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QLibrary>

namespace heyu {

namespace {

constexpr const char* kModuleName = "libheyu_banner.so";

HeyuCreateBannerFn ResolveFactory() {
    const QString besideExe =
        QFileInfo(GetModuleFileName()).absolutePath() + u'/' + QLatin1String(kModuleName);
    for (const QString& path : {besideExe, QStringLiteral(HEYU_BANNER_MODULE_BUILD_PATH)}) {
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: the view's code must outlive every view.
        auto* library = new QLibrary(path);
        if (auto fn = reinterpret_cast<HeyuCreateBannerFn>(library->resolve(kCreateBannerSymbol)))
            return fn;
        delete library;
    }
    return nullptr;
}

} // namespace

QWidget* CreateBannerView(QWidget* parent, const QString& url) {
    static const HeyuCreateBannerFn create = ResolveFactory();
    return create ? create(parent, &url) : nullptr;
}

} // namespace heyu
