#include "shell/banner_loader.h"

#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "shell/banner_module_digest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu {

namespace {

constexpr const char* kModuleName = "libheyu_banner.so";
// The module is a few hundred KiB; anything far larger is not it and is not read into memory.
constexpr qint64 kMaxModuleSize = 64 << 20;

QString& ModulePathOverride() {
    static QString path;
    return path;
}

// Reads the whole file behind `fd`, at most `limit` bytes; false on an error or a larger file.
bool ReadWhole(int fd, qint64 limit, QByteArray* out) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (bytes.size() + n > limit)
            return false;
        bytes.append(buffer, n);
    }
    *out = std::move(bytes);
    return true;
}

// Loads `bytes` as a shared object from a sealed memory file: what the loader maps are these
// bytes and can be no others.
BannerModule LoadFromMemory(const QByteArray& bytes) {
    UniqueFd image(::memfd_create("heyu_banner", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!image || !WriteAll(image.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        ::fcntl(image.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return {BannerModuleStatus::NotLoadable};
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(image.get());
    // Never closed: the view's code must outlive every view. The mapping keeps the memory file
    // alive once its descriptor is closed.
    void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {BannerModuleStatus::NotLoadable};
    auto create = reinterpret_cast<HeyuCreateBannerFn>(::dlsym(handle, kCreateBannerSymbol));
    if (!create) {
        ::dlclose(handle);
        return {BannerModuleStatus::NotLoadable};
    }
    return {BannerModuleStatus::Loaded, create};
}

} // namespace

BannerModule LoadBannerModule(const QString& path, QByteArrayView expectedSha256) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO planted under the module's name must not hold the window up.
    UniqueFd file(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {BannerModuleStatus::Missing};
        return {errno == ELOOP ? BannerModuleStatus::NotRegularFile : BannerModuleStatus::Unreadable};
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return {BannerModuleStatus::Unreadable};
    if (!S_ISREG(st.st_mode))
        return {BannerModuleStatus::NotRegularFile};
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return {BannerModuleStatus::Writable};
    QByteArray bytes;
    if (st.st_size > kMaxModuleSize || !ReadWhole(file.get(), kMaxModuleSize, &bytes))
        return {BannerModuleStatus::Unreadable};
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != expectedSha256)
        return {BannerModuleStatus::Mismatch};
    return LoadFromMemory(bytes);
}

QString BannerModulePath() {
    if (const QString& path = ModulePathOverride(); !path.isEmpty())
        return path;
    return QFileInfo(GetModuleFileName()).absolutePath() + u'/' + QLatin1String(kModuleName);
}

QWidget* CreateBannerView(QWidget* parent, const QString& url) {
    static const HeyuCreateBannerFn create =
        LoadBannerModule(BannerModulePath(), BannerModuleDigest()).create;
    return create ? create(parent, &url) : nullptr;
}

void SetBannerModulePath(const QString& path) {
    ModulePathOverride() = path;
}

} // namespace heyu
