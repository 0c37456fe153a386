#include "platform/registry.h"

#include "platform/ini.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace heyu {
namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Heyu\\禾屿");

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_env = std::make_unique<test::ScopedEnv>("XDG_CONFIG_DIRS", m_dir.path() + "/xdg:/etc/xdg");
    }
    QString file() const { return m_dir.path() + "/xdg/heyu/registry.ini"; }

    QTemporaryDir m_dir;
    std::unique_ptr<test::ScopedEnv> m_env;
};

TEST_F(Registry, FileIsInTheFirstConfigDir) {
    EXPECT_EQ(RegistryFilePath(RegistryHive::LocalMachine), file());
    {
        test::ScopedEnv env("XDG_CONFIG_DIRS", "");
        EXPECT_EQ(RegistryFilePath(RegistryHive::LocalMachine), "/etc/xdg/heyu/registry.ini");
    }
    {
        test::ScopedEnv env("XDG_CONFIG_DIRS", "/a/b/");
        EXPECT_EQ(RegistryFilePath(RegistryHive::LocalMachine), "/a/b/heyu/registry.ini");
    }
}

TEST_F(Registry, MissingFileKeyOrValueGivesNothing) {
    EXPECT_FALSE(RegQueryString(RegistryHive::LocalMachine, kKey, "InstallDir", 260));
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "InstallDir", "/opt"));
    EXPECT_FALSE(RegQueryString(RegistryHive::LocalMachine, kKey, "Other", 260));
    EXPECT_FALSE(RegQueryString(RegistryHive::LocalMachine, "SOFTWARE\\Heyu", "InstallDir", 260));
}

TEST_F(Registry, ValuesRoundTrip) {
    const QStringList values = {
        "/home/u/.local/share/禾屿",
        "C:\\Program Files\\禾屿",
        "with inner  spaces",
        "  leading and trailing  ",
        "\ttab",
        "\vvertical tab\v",
        "\"quoted\"",
        "'single'",
        "\"",
        "''",
        "\"\"",
        "a\"b'c",
        "key=value=more",
        "[not a section]",
        ";not a comment",
        "",
        " ",
        QString(300, QChar(0x79BE)),
    };
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        const QString name = "Value" + QString::number(i);
        ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, name, values[i]));
        EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, name, 1024), values[i]);
    }
    // All still there after all the writes; names match without regard to case.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(
            RegQueryString(RegistryHive::LocalMachine, kKey.toLower(), "VALUE" + QString::number(i), 1024),
            values[i]);
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "Value0", 6), "/home");
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "Value0", 0), "");
}

TEST_F(Registry, RewritesKeepOtherSectionsAndKeys) {
    ASSERT_TRUE(test::WriteFile(file(), "; written by hand\n[Other]\nA = 1\n\n[" + kKey.toUtf8() +
                                            "]\nInstallDir=/old\nVersion=1.0\n\n[Last]\nB=2\n"));
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "installdir", "/new path"));
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "Channel", "oem"));
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, "SOFTWARE\\New", "X", "y"));
    const auto get = [](const QString& k, const QString& v) {
        return RegQueryString(RegistryHive::LocalMachine, k, v, 260);
    };
    EXPECT_EQ(get(kKey, "InstallDir"), "/new path");
    EXPECT_EQ(get(kKey, "Version"), "1.0");
    EXPECT_EQ(get(kKey, "Channel"), "oem");
    EXPECT_EQ(get("Other", "A"), "1");
    EXPECT_EQ(get("Last", "B"), "2");
    EXPECT_EQ(get("SOFTWARE\\New", "X"), "y");
    const QString text = QString::fromUtf8(test::ReadFile(file()));
    EXPECT_TRUE(text.startsWith("; written by hand\n[Other]\n"));
    EXPECT_EQ(text.count("InstallDir", Qt::CaseInsensitive), 1);
    EXPECT_FALSE(text.contains("/old"));
    // The new value went into its own section, not after the next one.
    EXPECT_LT(text.indexOf("Channel=oem"), text.indexOf("[Last]"));
}

TEST_F(Registry, WritesUtf8WithModeAndNoLeftovers) {
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "禾屿"));
    struct stat st {};
    ASSERT_EQ(::stat(file().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0644, 0644u);
    EXPECT_EQ(QDir(QFileInfo(file()).path()).entryList(QDir::Files), QStringList{"registry.ini"});
    EXPECT_EQ(test::ReadFile(file()), "[" + kKey.toUtf8() + "]\nName=\xE7\xA6\xBE\xE5\xB1\xBF\n");
}

TEST_F(Registry, Utf16FileIsReadAndRewrittenAsUtf8) {
    QByteArray bytes("\xFF\xFE", 2);
    const QString text = "[" + kKey + "]\r\nInstallDir=/opt/禾屿\r\n";
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    ASSERT_TRUE(test::WriteFile(file(), bytes));
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "InstallDir", 260), "/opt/禾屿");
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "Version", "2"));
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "InstallDir", 260), "/opt/禾屿");
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "Version", 260), "2");
    EXPECT_FALSE(test::ReadFile(file()).startsWith("\xFF\xFE"));
}

TEST_F(Registry, RefusesWhatTheFileCannotHold) {
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "two\nlines"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Na=me", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, " Name", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "[Name", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, "Key]", "Name", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, "Key\r", "Name", "v"));
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(Registry, UnwritableFolderFails) {
    test::ScopedEnv env("XDG_CONFIG_DIRS", "/proc/heyu-test");
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "v"));
}

} // namespace
} // namespace heyu
