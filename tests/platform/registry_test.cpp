/*
 * Checks string values that are kept by hive, key and name in INI files, one file for the system
 * and one for the user. The fixture points XDG_CONFIG_DIRS and XDG_CONFIG_HOME into a temporary
 * folder, and both files are found through these variables. Tests write with RegSetString or lay
 * down raw bytes, read back with RegQueryString, and in places look at the file's text as well.
 * Without a given scope the file written depends on whether the tests run as root, so they ask
 * file() for it.
 */
#include "platform/registry.h"

#include "platform/ini.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace heyu {
namespace {

// The whole key, backslashes included, is the name of one INI section. The Chinese part makes
// nearly every test cover text outside ASCII too.
const QString kKey = QStringLiteral("SOFTWARE\\Heyu\\禾屿");

class Registry : public ::testing::Test {
protected:
    // The variables have to be set before a test touches the registry, since they decide the
    // paths. Only the first entry of XDG_CONFIG_DIRS, the one in the temporary folder, is used for
    // the system file.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_env.push_back(std::make_unique<test::ScopedEnv>("XDG_CONFIG_DIRS", m_dir.path() + "/xdg:/etc/xdg"));
        m_env.push_back(std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", m_dir.path() + "/home"));
    }
    // The file that this test process (root or not) writes by default.
    QString file() const { return RegistryWriteScope() == RegistryScope::System ? systemFile() : userFile(); }
    QString systemFile() const { return m_dir.path() + "/xdg/heyu/registry.ini"; }
    QString userFile() const { return m_dir.path() + "/home/heyu/registry.ini"; }

    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it, so these objects are gone by the
    // time the folder is deleted.
    std::vector<std::unique_ptr<test::ScopedEnv>> m_env;
};

// One setting of the three variables and the file path that should follow from it. An empty string
// here means that the variable gives no usable folder.
struct FileRow {
    const char* name;
    const char* configDirs;
    const char* configHome;
    const char* home;
    RegistryScope scope;
    const char* expected;
};

void PrintTo(const FileRow& row, std::ostream* os) {
    *os << row.name;
}

class RegistryFile : public ::testing::TestWithParam<FileRow> {};

TEST_P(RegistryFile, FollowsTheBaseDirectoryVariables) {
    const FileRow& r = GetParam();
    test::ScopedEnv dirs("XDG_CONFIG_DIRS", r.configDirs);
    test::ScopedEnv configHome("XDG_CONFIG_HOME", r.configHome);
    test::ScopedEnv home("HOME", r.home);
    EXPECT_EQ(RegistryFilePath(RegistryHive::LocalMachine, r.scope), QString::fromUtf8(r.expected));
}

// The rows fix the order of choice. For the system it is the first config dir, else /etc/xdg; for
// the user it is an absolute XDG_CONFIG_HOME, else .config under HOME. A relative value such as
// "cfg" is passed over, as it would depend on the current folder.
const FileRow kFileRows[] = {
    {"system: first of the config dirs", "/x/xdg:/etc/xdg", "", "/home/u", RegistryScope::System,
     "/x/xdg/heyu/registry.ini"},
    {"system: default", "", "", "/home/u", RegistryScope::System, "/etc/xdg/heyu/registry.ini"},
    {"system: trailing slash", "/a/b/", "", "/home/u", RegistryScope::System, "/a/b/heyu/registry.ini"},
    {"user: config home", "/x", "/home/u/cfg", "/home/u", RegistryScope::User,
     "/home/u/cfg/heyu/registry.ini"},
    {"user: default under home", "/x", "", "/home/u", RegistryScope::User,
     "/home/u/.config/heyu/registry.ini"},
    {"user: relative config home ignored", "/x", "cfg", "/home/u", RegistryScope::User,
     "/home/u/.config/heyu/registry.ini"},
};

INSTANTIATE_TEST_SUITE_P(Scopes, RegistryFile, ::testing::ValuesIn(kFileRows));

TEST_F(Registry, WritesTheSystemFileOnlyAsRoot) {
    EXPECT_EQ(RegistryWriteScope(), ::geteuid() == 0 ? RegistryScope::System : RegistryScope::User);
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "v"));
    EXPECT_TRUE(QFileInfo::exists(file()));
    // Looks at whichever of the two files was not the target, so a write that went to both would
    // fail here.
    EXPECT_FALSE(QFileInfo::exists(file() == userFile() ? systemFile() : userFile()));
}

TEST_F(Registry, TheUsersValueComesFirstThenTheSystems) {
    // A failed ASSERT inside a lambda leaves only the lambda, so the test itself goes on after it.
    const auto set = [](RegistryScope scope, const QString& name, const QString& value) {
        ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, name, value, scope));
    };
    const auto get = [](const QString& name) {
        return RegQueryString(RegistryHive::LocalMachine, kKey, name, 260);
    };
    set(RegistryScope::System, "Both", "/opt/禾屿/uninst.exe");
    set(RegistryScope::System, "SystemOnly", "/opt/s");
    EXPECT_EQ(get("Both"), "/opt/禾屿/uninst.exe");
    EXPECT_FALSE(QFileInfo::exists(userFile()));

    set(RegistryScope::User, "Both", "/home/u/.local/share/禾屿/uninst.exe");
    set(RegistryScope::User, "UserOnly", "");
    EXPECT_EQ(get("Both"), "/home/u/.local/share/禾屿/uninst.exe");
    EXPECT_EQ(get("SystemOnly"), "/opt/s"); // the user's file has the key but not this value
    EXPECT_EQ(get("UserOnly"), "");         // present though empty: the system's is not consulted
    EXPECT_FALSE(get("Neither"));
    EXPECT_TRUE(QFileInfo::exists(systemFile()));
}

TEST_F(Registry, MissingFileKeyOrValueGivesNothing) {
    EXPECT_FALSE(RegQueryString(RegistryHive::LocalMachine, kKey, "InstallDir", 260));
    ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, "InstallDir", "/opt"));
    EXPECT_FALSE(RegQueryString(RegistryHive::LocalMachine, kKey, "Other", 260));
    // The parent of an existing key is not found: a key matches by its full name, and keys do not
    // nest.
    EXPECT_FALSE(RegQueryString(RegistryHive::LocalMachine, "SOFTWARE\\Heyu", "InstallDir", 260));
}

TEST_F(Registry, ValuesRoundTrip) {
    // Chosen to collide with INI syntax: outer blanks and quotes that a reader may strip, a second
    // equals sign, and values that look like a section or a comment.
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
        // Each value gets a name of its own, so all of them pile up in one file and the second
        // loop can show that later writes left earlier ones alone.
        const QString name = "Value" + QString::number(i);
        ASSERT_TRUE(RegSetString(RegistryHive::LocalMachine, kKey, name, values[i]));
        EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, name, 1024), values[i]);
    }
    // All still there after all the writes; names match without regard to case.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(
            RegQueryString(RegistryHive::LocalMachine, kKey.toLower(), "VALUE" + QString::number(i), 1024),
            values[i]);
    // The limit counts a closing null as well, so 6 leaves room for five characters: "/home/u/..."
    // becomes "/home". With 0 the value is cut to nothing but still counts as present, so the
    // result is an empty string and not an absent one.
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "Value0", 6), "/home");
    EXPECT_EQ(RegQueryString(RegistryHive::LocalMachine, kKey, "Value0", 0), "");
}

TEST_F(Registry, RewritesKeepOtherSectionsAndKeys) {
    ASSERT_TRUE(test::WriteFile(file(), "; written by hand\n[Other]\nA = 1\n\n[" + kKey.toUtf8() +
                                            "]\nInstallDir=/old\nVersion=1.0\n\n[Last]\nB=2\n"));
    // The name differs from the file's InstallDir only in case, so the existing line has to be
    // replaced. A second line would make the count further down 2.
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
    // Asks only that these bits are set, so that every user can read the file; further bits would
    // pass.
    EXPECT_EQ(st.st_mode & 0644, 0644u);
    // The folder listing would show any temporary file that a write left behind.
    EXPECT_EQ(QDir(QFileInfo(file()).path()).entryList(QDir::Files), QStringList{"registry.ini"});
    EXPECT_EQ(test::ReadFile(file()), "[" + kKey.toUtf8() + "]\nName=\xE7\xA6\xBE\xE5\xB1\xBF\n");
}

TEST_F(Registry, Utf16FileIsReadAndRewrittenAsUtf8) {
    QByteArray bytes("\xFF\xFE", 2);
    const QString text = "[" + kKey + "]\r\nInstallDir=/opt/禾屿\r\n";
    // Writes each UTF-16 unit low byte first, to match the mark FF FE at the start. The bracket
    // U+005B becomes 5B 00 and U+79BE becomes BE 79.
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
    // Each of these would read back as something else: a line break starts a new line, an equals
    // sign ends the name early, a leading blank is trimmed, and brackets mark sections.
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "two\nlines"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Na=me", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, " Name", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "[Name", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, "Key]", "Name", "v"));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, "Key\r", "Name", "v"));
    // The refusal comes before anything is written, so not even an empty file appears.
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(Registry, UnwritableFolderFails) {
    // No folder can be made below /proc, even by root, so both scopes fail whoever runs the test.
    test::ScopedEnv dirs("XDG_CONFIG_DIRS", "/proc/heyu-test");
    test::ScopedEnv home("XDG_CONFIG_HOME", "/proc/heyu-test");
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "v", RegistryScope::System));
    EXPECT_FALSE(RegSetString(RegistryHive::LocalMachine, kKey, "Name", "v", RegistryScope::User));
}

} // namespace
} // namespace heyu
