/*
 * Checks how INI text is decoded, split into sections and keys, and looked up by the rules of the
 * Windows profile functions. Most rules sit in one table, and a single loop runs each row through
 * ProfileString, which applies default and capacity, and through IniFile::value, which tells a
 * missing key from an empty one. Other tests go through files on disk. The last ones feed in large
 * or random input, where finishing at all is the main result.
 */
#include "platform/ini.h"

#include "test_env.h"
#include "utf16_text.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <random>

namespace heyu {
namespace {

using test::Utf16LeWithBom;

// An empty expected text and no expected text differ: the first means the key was found with
// nothing in it, the second that the lookup fell back to the default.
struct IniCase {
    const char* name;
    QByteArray bytes;
    QString section;
    QString key;
    // Counted as on Windows, with room for the terminating null: 512 leaves 511 characters.
    int capacity;
    std::optional<QString> expected; // nothing: the default "<default>" is returned
};

// No row has this text as its value, so a default that comes back by mistake cannot pass for a
// found value.
const QString kDefault = QStringLiteral("<default>");

std::vector<IniCase> Cases() {
    // Longer than the 511 characters that a capacity of 512 can return, so the cut is visible.
    const QString longValue(600, QLatin1Char('x'));
    const QByteArray longLine = "[DLurl]\n0=" + longValue.toUtf8() + "\n";
    const QByteArray md5Line = "[MD5]\nMd5=" + QByteArray(100, 'a') + "\n";
    // Some rows fix choices that are easy to break. Sections of the same name are not merged: a
    // key found just in the second one is missing. One matching pair of quotes is removed after
    // trimming, so two pairs leave one. A header without its bracket still opens a section. The
    // row with null bytes passes its length, 11, because a plain literal would end at the first
    // null.
    std::vector<IniCase> c = {
        {"plain", "[DLurl]\n0=http://a/p.exe\n", "DLurl", "0", 512, "http://a/p.exe"},
        {"section case", "[dlURL]\n0=x\n", "DLurl", "0", 512, "x"},
        {"key case", "[MD5]\nMD5=abc\n", "md5", "Md5", 1024, "abc"},
        {"unicode case", "[Ärger]\nSCHLÜSSEL=v\n", "ärger", "schlüssel", 64, "v"},
        {"greek case", "[ΣΟΦΙΑ]\nκλειδι=v\n", "σοφια", "ΚΛΕΙΔΙ", 64, "v"},
        {"chinese names", "[安装]\n路径=禾屿\n", "安装", "路径", 64, "禾屿"},
        {"blanks around names and value", "  \t[  sec \t]  \n \t key \t = \t value \t \n", "sec", "key", 64,
         "value"},
        {"inner blanks kept", "[s]\nk=a  b\tc\n", "s", "k", 64, "a  b\tc"},
        {"vertical tabs around names and value", "\v[\vsec\v]\n\vkey \v= \vvalue\v\n", "sec", "key", 64,
         "value"},
        {"inner vertical tab kept", "[s]\nk=a\vb\n", "s", "k", 64, "a\vb"},
        {"form feed is no blank", "[s]\nk=\fv\f\n", "s", "k", 64, "\fv\f"},
        {"section asked for is trimmed", "[SectionName]\nk=v\n", " SectionName ", "k", 64, "v"},
        {"key asked for is trimmed", "[s]\nKeyName=v\n", "s", "\t KeyName \v", 64, "v"},
        {"names asked for are trimmed, then folded", "[Oem]\nOemID=7\n", "\v OEM\t", " oemid ", 64, "7"},
        {"inner blank of a name asked for kept", "[a b]\nk=v\n", "ab", "k", 64, std::nullopt},
        {"double quotes removed", "[s]\nk=\"  v  \"\n", "s", "k", 64, "  v  "},
        {"single quotes removed", "[s]\nk='v'\n", "s", "k", 64, "v"},
        {"quotes after trimming", "[s]\nk=  \"v\"  \n", "s", "k", 64, "v"},
        {"one pair only", "[s]\nk=\"\"v\"\"\n", "s", "k", 64, "\"v\""},
        {"mixed quotes kept", "[s]\nk=\"v'\n", "s", "k", 64, "\"v'"},
        {"lone quote kept", "[s]\nk=\"\n", "s", "k", 64, "\""},
        {"empty quotes", "[s]\nk=''\n", "s", "k", 64, ""},
        {"inner quotes kept", "[s]\nk=a\"b\"\n", "s", "k", 64, "a\"b\""},
        {"equals in value", "[s]\nk=a=b\n", "s", "k", 64, "a=b"},
        {"empty value", "[s]\nk=\n", "s", "k", 64, ""},
        {"key without equals", "[s]\nflag\n", "s", "flag", 64, ""},
        {"header without bracket", "[s\nk=v\n", "s", "k", 64, "v"},
        {"text after header", "[s] junk ] more\nk=v\n", "s", "k", 64, "v"},
        {"empty section name", "[]\nk=v\n", "", "k", 64, "v"},
        {"utf-16 le with bom", Utf16LeWithBom("[S]\r\nK=禾屿 \"安装\"\r\n"), "s", "k", 64, "禾屿 \"安装\""},
        {"utf-16 odd last byte", Utf16LeWithBom("[s]\nk=v\n") + "\x41", "s", "k", 64, "v"},
        {"utf-16 without line end", Utf16LeWithBom("[s]\nk=禾"), "s", "k", 64, "禾"},
        {"utf-8 bom", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", 64, "v"},
        {"utf-8 without bom", "[s]\nk=\xE7\xA6\xBE\n", "s", "k", 64, "禾"},
        {"lf", "[s]\na=1\nk=v\nz=2", "s", "k", 64, "v"},
        {"crlf", "[s]\r\na=1\r\nk=v\r\nz=2", "s", "k", 64, "v"},
        {"cr", "[s]\ra=1\rk=v\rz=2", "s", "k", 64, "v"},
        {"mixed line ends", "[s]\ra=1\r\n\nk=v\n\rz=2", "s", "k", 64, "v"},
        {"last line without end", "[s]\nk=v", "s", "k", 64, "v"},
        {"missing section", "[s]\nk=v\n", "t", "k", 64, std::nullopt},
        {"missing key", "[s]\nk=v\n", "s", "j", 64, std::nullopt},
        {"key of another section", "[s]\nk=v\n[t]\nj=w\n", "t", "k", 64, std::nullopt},
        {"line outside sections ignored", "k=v\n[s]\n", "s", "k", 64, std::nullopt},
        {"first key wins", "[s]\nk=1\nK=2\n", "s", "k", 64, "1"},
        {"first section wins", "[s]\nk=1\n[S]\nk=2\n", "s", "k", 64, "1"},
        {"repeated section ignored", "[s]\nk=1\n[S]\nj=2\n", "s", "j", 64, std::nullopt},
        {"section after repeated one", "[s]\n[s]\n[t]\nk=3\n", "t", "k", 64, "3"},
        {"empty file", "", "s", "k", 64, std::nullopt},
        {"capacity 512 cuts to 511", longLine, "DLurl", "0", 512, longValue.left(511)},
        {"capacity 64 cuts to 63", md5Line, "MD5", "Md5", 64, QString(63, QLatin1Char('a'))},
        {"value fits exactly", "[s]\nk=" + QByteArray(511, 'y') + "\n", "s", "k", 512,
         QString(511, QLatin1Char('y'))},
        {"capacity 1 gives empty", "[s]\nk=v\n", "s", "k", 1, ""},
        {"capacity 0 gives empty", "[s]\nk=v\n", "s", "k", 0, ""},
        {"negative capacity gives empty", "[s]\nk=v\n", "s", "k", -3, ""},
        {"junk bytes around", "\x80\xFF\xC3\n[s]\n\xFE\xFE=\x01\nk=v\n\xC3", "s", "k", 64, "v"},
        {"nul bytes", QByteArray("[s]\0\nk=v\0w\n", 11), "s", "k", 64, QString::fromUtf8("v\0w", 3)},
    };
    return c;
}

TEST(Ini, ProfileRules) {
    for (const IniCase& c : Cases()) {
        // Adds the row's name to a failure, as the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        const IniFile ini = IniFile::parse(c.bytes);
        const QString got = ProfileString(ini, c.section, c.key, kDefault, c.capacity);
        QString want = c.expected ? *c.expected : kDefault;
        // Zero and negative capacities leave no room even for the terminator, so the result is
        // empty. Otherwise the expected text is cut to one less than the capacity: 64 gives 63
        // characters and 1 gives none.
        if (c.capacity <= 0)
            want.clear();
        else
            want.truncate(c.capacity - 1);
        EXPECT_EQ(got, want);
        // Asked without a capacity, the key must still be found in the rows where the capacity
        // emptied the text.
        EXPECT_EQ(ini.value(c.section, c.key).has_value(), c.expected.has_value());
    }
}

TEST(Ini, DefaultIsCutAndLosesTrailingBlanks) {
    const IniFile ini = IniFile::parse("[s]\n");
    // A capacity of 4 leaves three characters of the default. On the next line there is room for
    // everything, and the two blanks at the end go all the same.
    EXPECT_EQ(ProfileString(ini, "s", "k", "abcdef  ", 4), "abc");
    EXPECT_EQ(ProfileString(ini, "s", "k", "ab  ", 64), "ab");
    EXPECT_EQ(ProfileString(ini, "s", "k", "", 64), "");
    // A header without keys already makes the file count as not empty; no text at all does not.
    EXPECT_TRUE(IniFile::parse("").isEmpty());
    EXPECT_FALSE(ini.isEmpty());
}

TEST(Ini, CutMayFallInsideASurrogatePairLikeWindows) {
    const IniFile ini = IniFile::parse("[s]\nk=a\xF0\x9F\x98\x80\n"); // a + U+1F600 (two UTF-16 units)
    // The value is three UTF-16 units long. A capacity of 3 keeps two of them, the letter and the
    // first half of the pair; 4 keeps all three. The cut counts units, not characters.
    EXPECT_EQ(ProfileString(ini, "s", "k", "", 3).size(), 2);
    EXPECT_EQ(ProfileString(ini, "s", "k", "", 4).size(), 3);
}

TEST(Ini, LoadsFilesAndMissingFilesGiveTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("dlheyu.txt");
    // Takes UTF-16 with a byte order mark, CRLF line ends and a quoted value through the file path
    // in one go.
    ASSERT_TRUE(test::WriteFile(path, Utf16LeWithBom("[DLurl]\r\n0=http://m/0\r\n[MD5]\r\nMd5=\"abc\"\r\n")));
    EXPECT_EQ(GetPrivateProfileString("DLurl", "0", "", 512, path), "http://m/0");
    EXPECT_EQ(GetPrivateProfileString("md5", "MD5", "", 1024, path), "abc");
    // The file exists but the key does not, which gives the default just as the missing file on
    // the next line does.
    EXPECT_EQ(GetPrivateProfileString("DLurl", "1", "", 512, path), "");
    EXPECT_EQ(GetPrivateProfileString("DLurl", "0", "d", 512, dir.filePath("missing.txt")), "d");
    EXPECT_TRUE(IniFile::load(dir.filePath("missing.txt")).isEmpty());
    EXPECT_TRUE(IniFile::load(dir.path()).isEmpty()); // a folder
}

TEST(Ini, ManyKeysParseInOnePass) {
    QByteArray bytes = "[DLurl]\n";
    // With this many keys, a search through all earlier ones for each new line would take billions
    // of steps. No time is checked, so such a change shows up as a very slow test.
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        bytes += QByteArray::number(i) + "=http://mirror" + QByteArray::number(i) + ".example/p.exe\n";
    const IniFile ini = IniFile::parse(bytes);
    for (int i : {0, 1, 4999, 99999})
        EXPECT_EQ(ProfileString(ini, "DLurl", QString::number(i), "", 512),
                  QStringLiteral("http://mirror%1.example/p.exe").arg(i));
    // The keys end at 99999, so 100000 is the first that must not be found.
    EXPECT_FALSE(ini.value("DLurl", QString::number(n)));
}

TEST(Ini, ManySectionsAndHugeLines) {
    QByteArray bytes;
    for (int i = 0; i < 50000; ++i)
        bytes += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    // One line of 20 MiB, of which the lookup below returns 511 characters.
    bytes += "[big]\nk=" + QByteArray(20 * 1024 * 1024, 'z') + "\n";
    const IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ProfileString(ini, "s0", "k", "", 64), "0");
    // The last of the numbered sections, asked for in the other case, so folding has to work at
    // this size too.
    EXPECT_EQ(ProfileString(ini, "S49999", "K", "", 64), "49999");
    EXPECT_EQ(ProfileString(ini, "big", "k", "", 512), QString(511, QLatin1Char('z')));
}

TEST(Ini, FiftyMegabytesOfJunk) {
    // A fixed seed repeats the same junk on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    QByteArray bytes(50 * 1024 * 1024, Qt::Uninitialized);
    // Mostly characters that mean something to the parser, with a few bytes that are not valid
    // UTF-8 on their own, so headers, keys and broken text turn up constantly.
    const char alphabet[] = "[]=\"' \t\r\nab\xC3\xA9\xFF\x80";
    // One less than the array's size leaves out the null that ends the literal.
    for (char& b : bytes)
        b = alphabet[rng() % (sizeof alphabet - 1)];
    const IniFile ini = IniFile::parse(bytes);
    (void)ini.value("a", "b");
    // The mark in front switches the parser to UTF-16, and the odd number of bytes leaves half a
    // unit at the end.
    QByteArray utf16 = "\xFF\xFE" + bytes.left(10 * 1024 * 1024 + 1);
    (void)IniFile::parse(utf16).value("a", "b");
}

TEST(Ini, RandomBytesNeverCrash) {
    std::mt19937 rng(777);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 63, so empty input and texts that stop right after a bracket come
        // up as well.
        QByteArray bytes(static_cast<int>(rng() % 64), Qt::Uninitialized);
        // About one byte in four is drawn from the syntax characters; purely random bytes would
        // seldom form a header or a key.
        for (char& b : bytes)
            b = static_cast<char>(rng() % 4 == 0 ? "[]=\n"[rng() % 4] : rng());
        // Every third input gets the UTF-16 mark, also when nothing follows it.
        if (i % 3 == 0)
            bytes.prepend("\xFF\xFE");
        const IniFile ini = IniFile::parse(bytes);
        (void)ProfileString(ini, "", "", "", 8);
        (void)ProfileString(ini, "a", "b", "", 8);
    }
}

} // namespace
} // namespace heyu
