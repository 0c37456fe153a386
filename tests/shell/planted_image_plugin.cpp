// An image-format plugin as someone could plant it beside the installer: it claims PNG, the skin's
// format, so Qt would load it at the first picture read. Its code marks that it ran as soon as it
// is loaded: a file "<its own file name>.ran" in the folder $HEYU_PLANT_MARKS.
#include <QImageIOPlugin>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void MarkLoaded() {
    const char* folder = std::getenv("HEYU_PLANT_MARKS");
    Dl_info self{};
    if (!folder || ::dladdr(reinterpret_cast<void*>(&MarkLoaded), &self) == 0 || !self.dli_fname)
        return;
    std::string name = self.dli_fname;
    name = name.substr(name.find_last_of('/') + 1);
    const int fd =
        ::open((std::string(folder) + "/" + name + ".ran").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

[[maybe_unused]] const bool kMarked = (MarkLoaded(), true);

} // namespace

class PlantedImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "planted_image_plugin.json")

public:
    PlantedImagePlugin() { MarkLoaded(); }
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }
};

#include "planted_image_plugin.moc"
