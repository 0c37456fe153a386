// Loading the banner module on demand, so the installer's start does not wait for the browser
// engine's libraries.
#pragma once

#include "controls/banner_module.h"

#include <QByteArrayView>
#include <QString>

class QWidget;

namespace heyu {

// The banner view in `parent` (which owns it), navigated to `url`, or nullptr when the module
// cannot be loaded; the banner area then stays empty, as it does for a page that cannot be reached.
// The module, libheyu_banner.so, ships next to the executable. Once loaded it stays loaded.
QWidget* CreateBannerView(QWidget* parent, const QString& url);

// For programs that do not sit next to the module (tests, benchmarks): the module file to load
// instead. Call before the first CreateBannerView.
void SetBannerModulePath(const QString& path);

// The module file CreateBannerView loads: the one set above, else the one beside the executable.
QString BannerModulePath();

enum class BannerModuleStatus {
    Loaded,
    Missing,        // no file of that name
    NotRegularFile, // a link, a folder, a device, a FIFO...
    Writable,       // writable by its group or by others: anyone could have put it there
    Unreadable,     // cannot be opened or read, or implausibly large
    Mismatch,       // not the module this build linked
    NotLoadable,    // the right bytes, but the dynamic loader refused them or lacks the entry point
};

struct BannerModule {
    BannerModuleStatus status = BannerModuleStatus::Missing;
    HeyuCreateBannerFn create = nullptr; // set only when Loaded
};

// The executable's folder is, for a downloaded installer, the user's download folder: any file of
// the module's name there would run inside the installer. So the file at `path` is opened without
// following a link, must be a regular file that neither its group nor others may write, and is
// read whole through that one descriptor; only when those bytes have the SHA-256 `expectedSha256`
// (by default the digest of the module this build linked) are exactly those bytes loaded, from a
// sealed in-memory copy, so that nothing can change between the check and the load. The module
// stays loaded.
BannerModule LoadBannerModule(const QString& path, QByteArrayView expectedSha256);

} // namespace heyu
