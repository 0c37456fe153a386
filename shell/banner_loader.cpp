#include "shell/banner_loader.h"

#include "controls/banner_module.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QLibrary>

namespace heyu {

namespace {

constexpr const char* kModuleName = "libheyu_banner.so";

QString& ModulePathOverride() {
    static QString path;
    return path;
}

HeyuCreateBannerFn ResolveFactory() {
    QString path = ModulePathOverride();
    if (path.isEmpty())
        path = QFileInfo(GetModuleFileName()).absolutePath() + u'/' + QLatin1String(kModuleName);
    if (!QFileInfo(path).isFile())
        return nullptr;
    // Never unloaded: the view's code must outlive every view.
    auto* library = new QLibrary(path);
    if (auto fn = reinterpret_cast<HeyuCreateBannerFn>(library->resolve(kCreateBannerSymbol)))
        return fn;
    delete library;
    return nullptr;
}

} // namespace

QWidget* CreateBannerView(QWidget* parent, const QString& url) {
    static const HeyuCreateBannerFn create = ResolveFactory();
    return create ? create(parent, &url) : nullptr;
}

void SetBannerModulePath(const QString& path) {
    ModulePathOverride() = path;
}

} // namespace heyu
