#include "engine/settings.h"

#include <gtest/gtest.h>

namespace heyu {
namespace {

TEST(Settings, DefaultsComeFromTheBuildsHostNames) {
    const ServerSettings s = DefaultServerSettings();
    EXPECT_EQ(s.manifestUrl, QStringLiteral("ftp://" HEYU_UPDATE_HOST ":888/Skin/dlheyu.txt"));
    EXPECT_EQ(s.defaultPackageUrl, QStringLiteral("http://" HEYU_DOWNLOAD_HOST "/heyu_setup.exe"));
    EXPECT_EQ(s.connectTimeoutMs, 21000);
    EXPECT_TRUE(s.caBundlePath.isEmpty()); // HTTPS mirrors verify against the system's store
}

TEST(Settings, ProcessWideObjectStartsFromTheDefaultsAndKeepsChanges) {
    ServerSettings& settings = Settings();
    EXPECT_EQ(&settings, &Settings());
    EXPECT_EQ(settings.manifestUrl, DefaultServerSettings().manifestUrl);
    const ServerSettings saved = settings;
    settings.connectTimeoutMs = 123;
    EXPECT_EQ(Settings().connectTimeoutMs, 123);
    settings = saved;
}

} // namespace
} // namespace heyu
