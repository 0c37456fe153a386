// Nothing beside the installer is loaded unchecked: a real Qt image-format plugin planted as
// imageformats/ beside a copy of the installer, and a qt.conf beside it naming another folder of
// plugins, stay unrun while the window reads and draws its pictures, as a clean copy draws them.
// Run as root, a folder in QT_PLUGIN_PATH stays unrun too.
#include "shell_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <unistd.h>

namespace heyu::test {
namespace {

// What a copy of the installer in `folder` shows: the pixels of the window (empty when it did
// not show).
QImage ShownBy(const QString& folder) {
    const QString program = folder + "/heyu-setup";
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral(HEYU_INSTANCE_PROBE), program))
        return {};
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pixels = folder + ".pixels";
    QProcess probe;
    probe.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    probe.start(program, {"pictures", pixels});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    QFile file(pixels);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> size = file.readLine().trimmed().split(' ');
    if (size.size() != 2)
        return {};
    QImage image(size[0].toInt(), size[1].toInt(), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y)
        if (file.read(reinterpret_cast<char*>(image.scanLine(y)), image.width() * 4) != image.width() * 4)
            return {};
    return image;
}

bool Plant(const QString& folder, const QString& name) {
    return QDir().mkpath(folder) &&
           QFile::copy(QStringLiteral(HEYU_PLANTED_IMAGE_PLUGIN), folder + "/" + name);
}

class PlantedPlugins : public ShellFixture {};

TEST_F(PlantedPlugins, StayUnrunAndTheWindowStillShowsItsPictures) {
    ASSERT_TRUE(QDir().mkpath(Path("marks")));
    ScopedEnv marks("HEYU_PLANT_MARKS", Path("marks"));
    ASSERT_TRUE(QDir().mkpath(Path("clean")));
    const QImage clean = ShownBy(Path("clean"));
    ASSERT_FALSE(clean.isNull()) << "the clean copy showed no window";

    ASSERT_TRUE(Plant(Path("planted/imageformats"), "libbeside.so"));
    ASSERT_TRUE(Plant(Path("elsewhere/imageformats"), "libnamed_by_qt_conf.so"));
    ASSERT_TRUE(Plant(Path("environment/imageformats"), "libfrom_environment.so"));
    QFile conf(Path("planted/qt.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPrefix=" + QFile::encodeName(Path("elsewhere")) +
               "\nPlugins=" + QFile::encodeName(Path("elsewhere")) + "\n");
    conf.close();
    ScopedEnv pluginPath("QT_PLUGIN_PATH", Path("environment"));
    const QImage planted = ShownBy(Path("planted"));
    ASSERT_FALSE(planted.isNull()) << "the copy with the plants showed no window";

    QStringList ran = QDir(Path("marks")).entryList(QDir::Files);
    // A user's own QT_PLUGIN_PATH is the user's choice; root's is not.
    if (::geteuid() != 0)
        ran.removeAll("libfrom_environment.so.ran");
    EXPECT_EQ(ran, QStringList{}) << "planted plugins ran";

    // The title strip: the skin's pictures, decoded and drawn (the page below has a blinking
    // cursor, so only this part is compared).
    ASSERT_EQ(planted.size(), clean.size());
    const QRect strip(0, 0, clean.width(), 42);
    EXPECT_EQ(planted.copy(strip), clean.copy(strip));
    QSet<QRgb> colours;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            colours.insert(clean.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << "no pictures in the title strip";
}

} // namespace
} // namespace heyu::test
