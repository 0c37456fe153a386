// Nothing beside the installer is loaded unchecked: a real Qt image-format plugin planted as
// imageformats/ beside a copy of the installer, or in another folder that a qt.conf beside it
// names, stays unrun while the window reads and draws its pictures, as a clean copy draws them.
// Run as root, one in a folder of QT_PLUGIN_PATH stays unrun too.
#include "shell_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <functional>
#include <memory>

#include <unistd.h>

namespace heyu::test {
namespace {

// What a copy of the installer in `folder` shows: the pixels of the window (empty when it did
// not show); `searched` receives Qt's lines on the plugin folders it looked into.
QImage ShownBy(const QString& folder, QStringList* searched = nullptr) {
    const QString program = folder + "/heyu-setup";
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral(HEYU_INSTANCE_PROBE), program))
        return {};
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pixels = folder + ".pixels";
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_DEBUG_PLUGINS", "1"); // Qt names every folder it looks into
    probe.setProcessEnvironment(environment);
    probe.start(program, {"pictures", pixels});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    if (searched) {
        for (const QByteArray& line : probe.readAllStandardError().split('\n'))
            if (line.contains("checking directory path"))
                searched->append(QString::fromLocal8Bit(line));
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

// One way of planting per row; each plant claims PNG, so one would shadow another.
struct PlantRow {
    const char* name;
    bool onlyAsRoot;                                // a user's own QT_PLUGIN_PATH is the user's choice
    std::function<bool(const QString& root)> plant; // beside the copy in root + "/planted"
    const char* mark;                               // what the plant leaves when it runs
};

void PrintTo(const PlantRow& row, std::ostream* os) {
    *os << row.name;
}

class PlantedPlugin : public ShellFixture, public ::testing::WithParamInterface<PlantRow> {};

TEST_P(PlantedPlugin, StaysUnrunAndTheWindowStillShowsItsPictures) {
    const PlantRow& row = GetParam();
    if (row.onlyAsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "not root: the environment's plugin folders are the user's own choice";
    ASSERT_TRUE(QDir().mkpath(Path("marks")));
    ScopedEnv marks("HEYU_PLANT_MARKS", Path("marks"));
    ASSERT_TRUE(QDir().mkpath(Path("clean")));
    const QImage clean = ShownBy(Path("clean"));
    ASSERT_FALSE(clean.isNull()) << "the clean copy showed no window";

    ASSERT_TRUE(QDir().mkpath(Path("planted")));
    ASSERT_TRUE(row.plant(m_dir.path()));
    std::unique_ptr<ScopedEnv> pluginPath;
    if (row.onlyAsRoot)
        pluginPath = std::make_unique<ScopedEnv>("QT_PLUGIN_PATH", Path("environment"));
    QStringList searched;
    const QImage planted = ShownBy(Path("planted"), &searched);
    ASSERT_FALSE(planted.isNull()) << "the copy with the plant showed no window";
    EXPECT_FALSE(QFile::exists(Path("marks/") + row.mark)) << "the planted plugin ran";
    // Not even looked at: no folder of the test's is searched for any kind of plugin (the
    // platform's and its theme's are looked for while the application object is made).
    EXPECT_FALSE(searched.isEmpty()) << "Qt named no folder it searched";
    for (const QString& line : searched)
        EXPECT_FALSE(line.contains(m_dir.path())) << line.toStdString();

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

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedPlugin,
    ::testing::Values(
        PlantRow{"ImageFormatsBesideTheInstaller", false,
                 [](const QString& root) { return Plant(root + "/planted/imageformats", "libbeside.so"); },
                 "libbeside.so.ran"},
        PlantRow{"QtConfBesideTheInstaller", false,
                 [](const QString& root) {
                     QFile conf(root + "/planted/qt.conf");
                     return Plant(root + "/elsewhere/imageformats", "libnamed_by_qt_conf.so") &&
                            conf.open(QIODevice::WriteOnly) &&
                            conf.write("[Paths]\nPrefix=" + QFile::encodeName(root + "/elsewhere") +
                                       "\nPlugins=" + QFile::encodeName(root + "/elsewhere") + "\n") > 0;
                 },
                 "libnamed_by_qt_conf.so.ran"},
        PlantRow{"QtPluginPathOfRoot", true,
                 [](const QString& root) {
                     return Plant(root + "/environment/imageformats", "libfrom_environment.so");
                 },
                 "libfrom_environment.so.ran"}),
    [](const ::testing::TestParamInfo<PlantRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu::test
