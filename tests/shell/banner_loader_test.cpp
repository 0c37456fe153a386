// The banner module loader: only the module this build linked is run, from a regular file that
// neither its group nor others may write, reached without following a link. A planted module of
// the same name never runs a single instruction.
#include "shell/banner_loader.h"
#include "shell/banner_module_digest.h"
#include "shell/banner_settings.h"

#include "platform/paths.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heyu::test {
namespace {

const QString kGenuine = QStringLiteral(HEYU_BANNER_MODULE_BUILD_PATH);
const QString kPlanted = QStringLiteral(HEYU_PLANTED_MODULE);

// A download folder holding the installer and, under the module's name, whatever the row puts
// there; the planted module's marker goes beside it.
class BannerLoader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Downloads()));
        m_marker = std::make_unique<ScopedEnv>("HEYU_PLANTED_MARKER", Marker());
        SetExecutablePathForTesting(Downloads() + "/heyu-setup");
    }
    void TearDown() override {
        SetExecutablePathForTesting(QString());
        m_marker.reset();
    }

    QString Downloads() const { return m_dir.path() + "/Downloads"; }
    QString ModuleFile() const { return Downloads() + "/libheyu_banner.so"; }
    QString Marker() const { return m_dir.path() + "/planted-ran"; }

    // Copies `from` to the module's place with the permission bits `mode`.
    void Place(const QString& from, mode_t mode) const {
        ASSERT_TRUE(QFile::copy(from, ModuleFile()));
        ASSERT_EQ(::chmod(QFile::encodeName(ModuleFile()).constData(), mode), 0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_marker;
};

TEST(BannerUrl, StartsAsTheBannerPageOnTheBuildsBannerHostAndKeepsChanges) {
    EXPECT_EQ(DefaultBannerUrl(), QStringLiteral("http://" HEYU_BANNER_HOST "/webClient/jsp/flash.jsp"));
    QString& url = BannerUrl();
    EXPECT_EQ(&url, &BannerUrl());
    EXPECT_EQ(url, DefaultBannerUrl());
    url = QStringLiteral("http://127.0.0.1:9/b");
    EXPECT_EQ(BannerUrl(), QStringLiteral("http://127.0.0.1:9/b"));
    url = DefaultBannerUrl();
}

TEST_F(BannerLoader, TheRecordedDigestIsThatOfTheModuleBuiltWithIt) {
    const QByteArray genuine = ReadFile(kGenuine);
    ASSERT_FALSE(genuine.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(genuine, QCryptographicHash::Sha256),
              BannerModuleDigest().toByteArray());
}

TEST_F(BannerLoader, ThePlantedModuleRunsWhenLoadedUnchecked) {
    // The fixture can see the fault: loaded as a plain library, the planted module runs at once.
    Place(kPlanted, 0755);
    void* handle = ::dlopen(QFile::encodeName(ModuleFile()).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_EQ(ReadFile(Marker()), "ran\n");
    ::dlclose(handle);
}

enum class Plant { Nothing, Planted, Genuine, LinkToGenuine, Folder, Fifo };

struct LoaderRow {
    const char* name;
    Plant plant;
    mode_t mode;
    BannerModuleStatus status;
};

void PrintTo(const LoaderRow& row, std::ostream* os) {
    *os << row.name;
}

class LoadingBesideTheInstaller : public BannerLoader, public ::testing::WithParamInterface<LoaderRow> {};

TEST_P(LoadingBesideTheInstaller, RunsOnlyTheModuleThisBuildLinked) {
    const LoaderRow& row = GetParam();
    const QByteArray path = QFile::encodeName(ModuleFile());
    switch (row.plant) {
    case Plant::Nothing:
        break;
    case Plant::Planted:
        ASSERT_NO_FATAL_FAILURE(Place(kPlanted, row.mode));
        break;
    case Plant::Genuine:
        ASSERT_NO_FATAL_FAILURE(Place(kGenuine, row.mode));
        break;
    case Plant::LinkToGenuine:
        ASSERT_EQ(::symlink(QFile::encodeName(kGenuine).constData(), path.constData()), 0);
        break;
    case Plant::Folder:
        ASSERT_TRUE(QDir().mkpath(ModuleFile()));
        break;
    case Plant::Fifo:
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        break;
    }
    ASSERT_EQ(BannerModulePath(), ModuleFile()); // beside the executable, as the installer looks

    const BannerModule module = LoadBannerModule(BannerModulePath(), BannerModuleDigest());
    EXPECT_EQ(module.status, row.status);
    EXPECT_EQ(module.create != nullptr, row.status == BannerModuleStatus::Loaded);
    EXPECT_FALSE(QFile::exists(Marker())) << "the planted module ran";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadingBesideTheInstaller,
    ::testing::Values(
        LoaderRow{"genuine", Plant::Genuine, 0755, BannerModuleStatus::Loaded},
        LoaderRow{"genuine, read only", Plant::Genuine, 0444, BannerModuleStatus::Loaded},
        LoaderRow{"planted", Plant::Planted, 0755, BannerModuleStatus::Mismatch},
        LoaderRow{"link to the genuine one", Plant::LinkToGenuine, 0, BannerModuleStatus::NotRegularFile},
        LoaderRow{"genuine, group-writable", Plant::Genuine, 0775, BannerModuleStatus::Writable},
        LoaderRow{"genuine, writable by others", Plant::Genuine, 0757, BannerModuleStatus::Writable},
        LoaderRow{"none there", Plant::Nothing, 0, BannerModuleStatus::Missing},
        LoaderRow{"a folder of that name", Plant::Folder, 0, BannerModuleStatus::NotRegularFile},
        LoaderRow{"a FIFO of that name", Plant::Fifo, 0, BannerModuleStatus::NotRegularFile}));

TEST_F(BannerLoader, AWindowBesideAPlantedModuleGetsNoBannerAndRunsNothing) {
    // Through the path the window takes, once per process: no view, and the plant never ran.
    ASSERT_NO_FATAL_FAILURE(Place(kPlanted, 0755));
    QWidget parent;
    EXPECT_EQ(CreateBannerView(&parent, QStringLiteral("http://127.0.0.1:9/")), nullptr);
    EXPECT_FALSE(QFile::exists(Marker()));
}

} // namespace
} // namespace heyu::test
