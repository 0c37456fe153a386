#include "private_mounts.h"

#include "platform/paths.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace heyu::test {

bool PrivateMounts::Available() {
    static const bool available = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
            return false;
        // Without this, mounts below a shared parent would still propagate to the host.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return available;
}

PrivateMounts::~PrivateMounts() {
    for (auto it = m_mounted.crbegin(); it != m_mounted.crend(); ++it)
        ::umount2(ToNativePath(*it).constData(), MNT_DETACH);
}

bool PrivateMounts::mountTmpfs(const QString& dir, const char* size) {
    if (!Available())
        return false;
    const std::string options = std::string("size=") + size + ",mode=0755";
    if (::mount("tmpfs", ToNativePath(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return false;
    m_mounted.append(dir);
    return true;
}

bool PrivateMounts::bindReadOnly(const QString& dir) {
    if (!Available())
        return false;
    const QByteArray native = ToNativePath(dir);
    if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_mounted.append(dir);
    // A bind mount takes the read-only flag only in a remount of its own.
    return ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

} // namespace heyu::test
