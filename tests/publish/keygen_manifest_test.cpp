// heyu-publish keygen and manifest: the key files, the manifest's bytes, and the URLs refused.
#include "publish_runner.h"
#include "test_env.h"

#include "engine/manifest.h"
#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "publish/mirror_url.h"
#include "publish/secret_key.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace heyu {
namespace {

using test::ReadFile;
using test::RunPublish;
using test::WriteFile;

// Gives each test an empty temporary folder and nothing more: a test makes its own keys and
// packages there, and commands run with the folder as their working directory.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(PublishTest, KeygenWritesTheSecretKeyOwnerOnlyAndPrintsItsPublicKey) {
    // A permissive umask must not widen the file's mode.
    const mode_t old = ::umask(0);
    // The mask belongs to the whole process, so it is put back right after this run and before the
    // first ASSERT, which could leave the test with the mask still at 0.
    const test::PublishRun run = RunPublish({"keygen", "publisher.key"}, m_dir.path());
    ::umask(old);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the key would fail the S_ISREG
    // check instead of showing its target's mode.
    ASSERT_EQ(::lstat(path("publisher.key").toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of those may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Standard output is the public key alone, in the form the build option takes.
    ASSERT_TRUE(run.out.endsWith('\n'));
    // Just the one newline is cut. Trimming would hide further blanks, which the length check is
    // there to catch: 32 key bytes make 44 Base64 characters.
    const QByteArray printed = run.out.chopped(1);
    EXPECT_EQ(printed.size(), 44);
    const std::optional<PublicKey> key = ParsePublicKey(printed.toStdString());
    ASSERT_TRUE(key.has_value()) << printed.toStdString();
    // A single printed key must also parse as a list, giving exactly one entry equal to the key
    // itself.
    const std::optional<std::vector<PublicKey>> asBuilt = ParsePublicKeyList(printed.toStdString());
    ASSERT_TRUE(asBuilt.has_value());
    EXPECT_EQ(*asBuilt, std::vector<PublicKey>{*key});

    publish::SecretKey secret;
    QString error;
    ASSERT_TRUE(publish::ReadSecretKey(path("publisher.key"), secret, &error)) << error.toStdString();
    EXPECT_EQ(secret.publicKey(), *key);

    // What the secret key signs, the printed key verifies.
    const unsigned char message[] = "statement";
    unsigned char signature[crypto_sign_BYTES];
    // sizeof counts the terminating zero, so 10 bytes are signed, and the check below must use the
    // same length. The null argument drops the signature length, which is fixed at
    // crypto_sign_BYTES.
    crypto_sign_detached(signature, nullptr, message, sizeof message, secret.data());
    EXPECT_EQ(crypto_sign_verify_detached(signature, message, sizeof message, key->data()), 0);
}

// A secret key that group or others may read (or write, or run) is refused, as ssh refuses one;
// nothing is signed with it.
class KeyOpenToOthers : public PublishTest, public ::testing::WithParamInterface<mode_t> {};

// The refusal is checked twice: in ReadSecretKey, whose message names the mode, and through the
// manifest command, which must end with status 3 and leave no output file.
TEST_P(KeyOpenToOthers, IsRefusedAndNothingIsSigned) {
    ASSERT_EQ(RunPublish({"keygen", "publisher.key"}, m_dir.path()).exitCode, 0);
    // keygen creates the file with mode 0600, so the wider mode has to be set afterwards. chmod
    // sets it exactly, whatever the umask.
    ASSERT_EQ(::chmod(path("publisher.key").toLocal8Bit().constData(), GetParam()), 0);
    publish::SecretKey secret;
    QString error;
    EXPECT_FALSE(publish::ReadSecretKey(path("publisher.key"), secret, &error));
    // The mode is formatted in base 8 after a literal 0, so the parameter 0640 is looked for as
    // "mode 0640".
    EXPECT_TRUE(error.contains(QStringLiteral("mode 0%1").arg(GetParam(), 0, 8))) << error.toStdString();

    ASSERT_TRUE(WriteFile(path("heyu_setup.exe"), "hello"));
    // The package, mirror and expiry are all acceptable, which leaves the key's mode as the reason
    // for the refusal.
    const test::PublishRun run =
        RunPublish({"manifest", "--package", "heyu_setup.exe", "--mirror", "http://a.example/p.exe", "--sign",
                    "publisher.key", "--expires", "7"},
                   m_dir.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains("readable by its owner only")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("dlheyu.txt")));
}

// The modes open the key by group read, others read, both, group write and others execute. The
// owner's bits stay at 6 throughout, so the extra bits alone decide.
INSTANTIATE_TEST_SUITE_P(Modes, KeyOpenToOthers, ::testing::Values(0640, 0604, 0644, 0620, 0601),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             // Test names may hold only letters, digits and underscores; 0640
                             // becomes Mode0640.
                             return "Mode0" + QString::number(info.param, 8).toStdString();
                         });

TEST_F(PublishTest, AKeyReadableByItsOwnerOnlyIsUsed) {
    ASSERT_EQ(RunPublish({"keygen", "publisher.key"}, m_dir.path()).exitCode, 0);
    // Mode 0400 differs from the 0600 that keygen sets and is still accepted: the rule concerns
    // the bits of group and others, not one exact mode.
    ASSERT_EQ(::chmod(path("publisher.key").toLocal8Bit().constData(), 0400), 0);
    publish::SecretKey secret;
    QString error;
    EXPECT_TRUE(publish::ReadSecretKey(path("publisher.key"), secret, &error)) << error.toStdString();
}

TEST_F(PublishTest, TwoKeygenRunsMakeTwoDifferentKeys) {
    const test::PublishRun a = RunPublish({"keygen", "a.key"}, m_dir.path());
    // The second key needs a name of its own, because keygen refuses one that is taken.
    const test::PublishRun b = RunPublish({"keygen", "b.key"}, m_dir.path());
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_NE(a.out, b.out);
}

// A name that is already taken, in any form, is never written through or replaced.
struct KeygenRefusalRow {
    const char* name;
    // Prepares the folder before keygen runs. It gets the folder's path, while keyFile is relative
    // to that folder and must appear in the error as written here.
    std::function<void(const QString& dir)> arrange;
    const char* keyFile;
    // Runs after the refusal and checks what a careless write would have changed or created.
    std::function<void(const QString& dir)> unchanged;
};

void PrintTo(const KeygenRefusalRow& row, std::ostream* os) {
    *os << row.name;
}

class KeygenRefusal : public PublishTest, public ::testing::WithParamInterface<KeygenRefusalRow> {};

// The order is arrange, run, compare. Status 3 marks a file problem, as opposed to 2 for wrong
// usage.
TEST_P(KeygenRefusal, LeavesEverythingAsItWas) {
    const KeygenRefusalRow& row = GetParam();
    row.arrange(m_dir.path());
    const test::PublishRun run = RunPublish({"keygen", row.keyFile}, m_dir.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.out.isEmpty()) << "no public key for a key that was not written";
    EXPECT_TRUE(run.err.contains(row.keyFile)) << run.err.toStdString();
    row.unchanged(m_dir.path());
}

// DanglingLink is the subtle row: QFile::exists follows links and reports k as absent, yet the
// name is taken, and writing through it would create "nowhere". MissingFolder checks that keygen
// does not create parent folders.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeygenRefusal,
    ::testing::Values(
        KeygenRefusalRow{"ExistingFile",
                         [](const QString& d) { ASSERT_TRUE(WriteFile(d + "/k", "old key\n")); }, "k",
                         [](const QString& d) { EXPECT_EQ(ReadFile(d + "/k"), "old key\n"); }},
        KeygenRefusalRow{"LinkToAFile",
                         [](const QString& d) {
                             ASSERT_TRUE(WriteFile(d + "/target", "precious\n"));
                             // The link is k and it points to target, so a write through k would
                             // show up as changed content in target.
                             ASSERT_TRUE(QFile::link(d + "/target", d + "/k"));
                         },
                         "k", [](const QString& d) { EXPECT_EQ(ReadFile(d + "/target"), "precious\n"); }},
        KeygenRefusalRow{"DanglingLink",
                         [](const QString& d) { ASSERT_TRUE(QFile::link(d + "/nowhere", d + "/k")); }, "k",
                         [](const QString& d) { EXPECT_FALSE(QFile::exists(d + "/nowhere")); }},
        KeygenRefusalRow{"MissingFolder", [](const QString&) {}, "no/such/folder/k",
                         [](const QString& d) { EXPECT_FALSE(QFile::exists(d + "/no")); }}),
    [](const ::testing::TestParamInfo<KeygenRefusalRow>& info) { return std::string(info.param.name); });

TEST_F(PublishTest, ManifestIsWrittenByteForByteAndReadBackByTheInstaller) {
    ASSERT_TRUE(WriteFile(path("heyu_setup.exe"), "hello"));
    // The same arguments are used twice, and this first run fails only because the folder "out"
    // does not exist yet. They also mix "--mirror URL" with "--mirror=URL", which must mean the
    // same.
    const test::PublishRun run =
        RunPublish({"manifest", "--package", "heyu_setup.exe", "--mirror", "http://a.example/heyu_setup.exe",
                    "--mirror", "ftp://b.example:2121/pub/heyu_setup.exe", "--mirror=https://c.example/s.exe",
                    "-o", "out/dlheyu.txt"},
                   m_dir.path());
    // The folder of -o must exist: nothing is created around the file.
    EXPECT_EQ(run.exitCode, 3);
    ASSERT_TRUE(QDir().mkpath(path("out")));
    const test::PublishRun again =
        RunPublish({"manifest", "--package", "heyu_setup.exe", "--mirror", "http://a.example/heyu_setup.exe",
                    "--mirror", "ftp://b.example:2121/pub/heyu_setup.exe", "--mirror=https://c.example/s.exe",
                    "-o", "out/dlheyu.txt"},
                   m_dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();

    // Mirrors are numbered from 0 in the order of the arguments, lines end in CRLF, and an empty
    // line separates the sections. The digest is the MD5 of the five bytes "hello", so changing
    // the package content means changing this text.
    const QByteArray expected = "[DLurl]\r\n"
                                "0=http://a.example/heyu_setup.exe\r\n"
                                "1=ftp://b.example:2121/pub/heyu_setup.exe\r\n"
                                "2=https://c.example/s.exe\r\n"
                                "\r\n"
                                "[MD5]\r\n"
                                "Md5=5d41402abc4b2a76b9719d911017c592\r\n";
    EXPECT_EQ(ReadFile(path("out/dlheyu.txt")), expected);

    // Reading gives one entry per mirror, each carrying the MD5 that the file states once. There
    // is no [Sign] section, so each entry's statement is empty.
    const std::vector<MirrorEntry> entries = ReadManifest(path("out/dlheyu.txt"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].url, "http://a.example/heyu_setup.exe");
    EXPECT_EQ(entries[1].url, "ftp://b.example:2121/pub/heyu_setup.exe");
    EXPECT_EQ(entries[2].url, "https://c.example/s.exe");
    for (const MirrorEntry& e : entries) {
        EXPECT_EQ(e.md5, "5d41402abc4b2a76b9719d911017c592");
        EXPECT_TRUE(e.sign.isEmpty());
    }

    // "-" writes to standard output, the same bytes.
    const test::PublishRun toStdout = RunPublish(
        {"manifest", "--package", "heyu_setup.exe", "--mirror", "http://a.example/heyu_setup.exe", "--mirror",
         "ftp://b.example:2121/pub/heyu_setup.exe", "--mirror=https://c.example/s.exe", "-o", "-"},
        m_dir.path());
    EXPECT_EQ(toStdout.out, expected);
}

TEST_F(PublishTest, SignedManifestCarriesTheDocumentedStatement) {
    QByteArray package(300000, Qt::Uninitialized);
    // The buffer starts uninitialized, so the loop has to set each byte. The i / 251 term shifts
    // the pattern as it goes: at i = 251 the sum is 1757 + 1 = 1758, stored as its low byte, 222.
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = static_cast<char>(i * 7 + i / 251);
    ASSERT_TRUE(WriteFile(path("heyu_setup.exe"), package));
    const test::PublishRun keygen = RunPublish({"keygen", "publisher.key"}, m_dir.path());
    ASSERT_EQ(keygen.exitCode, 0);
    const std::optional<PublicKey> key = ParsePublicKey(keygen.out.trimmed().toStdString());
    ASSERT_TRUE(key);

    // The signing time is not known exactly, so it is bracketed by clock readings before and after
    // the run, and the expiry must fall between the two after adding 30 days.
    const std::int64_t before = NowUnixSeconds();
    const test::PublishRun run =
        RunPublish({"manifest", "--package", "heyu_setup.exe", "--mirror", "http://a.example/heyu_setup.exe",
                    "--sign", "publisher.key", "--expires", "30", "--serial", "4711"},
                   m_dir.path());
    const std::int64_t after = NowUnixSeconds();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The default output name; the [Sign] section after [MD5], CRLF lines, keys in this order.
    const QByteArray text = ReadFile(path("dlheyu.txt"));
    const QList<QByteArray> lines = text.split('\n');
    // One mirror gives 14 lines: six up to the empty line after [MD5], then [Sign] and its seven
    // keys. Splitting after the last newline adds an empty piece, making 15, and the loop below
    // leaves that piece out.
    ASSERT_EQ(lines.size(), 15) << text.toStdString();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_EQ(lines[6], "[Sign]\r");
    EXPECT_EQ(lines[7], "Version=2\r");
    EXPECT_EQ(lines[8], "Product=heyu\r");
    EXPECT_EQ(lines[9], "Serial=4711\r");
    EXPECT_TRUE(lines[10].startsWith("Sha256="));
    EXPECT_TRUE(lines[11].startsWith("Size="));
    EXPECT_TRUE(lines[12].startsWith("Expires="));
    EXPECT_TRUE(lines[13].startsWith("Signature="));

    const std::vector<MirrorEntry> entries = ReadManifest(path("dlheyu.txt"));
    ASSERT_EQ(entries.size(), 1u);
    const PackageStatement& sign = entries[0].sign;
    unsigned char sha256[crypto_hash_sha256_BYTES];
    // The digest is computed here from the package in memory, so the value in the manifest is
    // compared with an independent result.
    crypto_hash_sha256(sha256, reinterpret_cast<const unsigned char*>(package.constData()),
                       static_cast<unsigned long long>(package.size()));
    EXPECT_EQ(sign.sha256, QByteArray(reinterpret_cast<const char*>(sha256), sizeof sha256).toHex());
    // The statement's fields are kept as text, so the size is compared as the string "300000".
    EXPECT_EQ(sign.size, QString::number(package.size()));
    EXPECT_EQ(sign.version, "2");
    EXPECT_EQ(sign.product, "heyu");
    EXPECT_EQ(sign.serial, "4711");
    const std::int64_t expires = sign.expires.toLongLong();
    // 30 days are 2592000 seconds.
    EXPECT_GE(expires, before + 30 * 86400);
    EXPECT_LE(expires, after + 30 * 86400);

    // The signed bytes are exactly the documented text, built here by hand.
    const QByteArray statement =
        "heyu-package-v2\nproduct=heyu\nserial=4711\nsha256=" + sign.sha256.toLatin1() +
        "\nsize=" + sign.size.toLatin1() + "\nexpires=" + sign.expires.toLatin1() + "\n";
    // fromBase64 skips invalid characters by default, so the size check that follows is what
    // catches a damaged or cut value.
    const QByteArray signature = QByteArray::fromBase64(sign.signature.toLatin1());
    ASSERT_EQ(signature.size(), crypto_sign_BYTES);
    // Signature checking is exact to the byte: another field order, a capital letter in a name or
    // a missing final newline in the statement would make it fail.
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                          reinterpret_cast<const unsigned char*>(statement.constData()),
                                          static_cast<unsigned long long>(statement.size()), key->data()),
              0);

    // And the installer's check agrees.
    PackageSha256 facts;
    // The package is hashed again through the installer's own class. CheckStatement then weighs
    // the statement against the trusted keys, the current time and these facts, and must find it
    // Valid.
    facts.update(package.constData(), static_cast<std::size_t>(package.size()));
    EXPECT_EQ(CheckStatement(sign, {*key}, NowUnixSeconds(), facts.finish()), SignatureVerdict::Valid);
}

// Without --expires and --serial: fourteen days, and the signing time as the serial, so that a
// statement signed later always carries a higher serial.
TEST_F(PublishTest, SignedManifestDefaultsToTwoWeeksAndTheSigningTime) {
    ASSERT_TRUE(WriteFile(path("heyu_setup.exe"), "hello"));
    ASSERT_EQ(RunPublish({"keygen", "publisher.key"}, m_dir.path()).exitCode, 0);
    const std::int64_t before = NowUnixSeconds();
    const test::PublishRun run = RunPublish({"manifest", "--package", "heyu_setup.exe", "--mirror",
                                             "http://a.example/p", "--sign", "publisher.key"},
                                            m_dir.path());
    const std::int64_t after = NowUnixSeconds();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::vector<MirrorEntry> entries = ReadManifest(path("dlheyu.txt"));
    ASSERT_EQ(entries.size(), 1u);
    // The serial is the Unix time of signing, so it has to lie between the two clock readings.
    const std::int64_t serial = entries[0].sign.serial.toLongLong();
    EXPECT_GE(serial, before);
    EXPECT_LE(serial, after);
    const std::int64_t expires = entries[0].sign.expires.toLongLong();
    // Fourteen days are 1209600 seconds, counted from the signing time as with an explicit
    // --expires.
    EXPECT_GE(expires, before + 14 * 86400);
    EXPECT_LE(expires, after + 14 * 86400);
}

// Mirror URLs the manifest refuses: the program names the URL and the reason, writes nothing.
struct UrlRow {
    const char* name;
    // A QString, because some rows are built at run time or hold characters outside ASCII.
    QString url;
    const char* reason; // a phrase of the message
};

void PrintTo(const UrlRow& row, std::ostream* os) {
    *os << row.name;
}

class UrlRefused : public PublishTest, public ::testing::WithParamInterface<UrlRow> {};

TEST_P(UrlRefused, NamesTheUrlAndWritesNoManifest) {
    const UrlRow& row = GetParam();
    ASSERT_TRUE(WriteFile(path("heyu_setup.exe"), "hello"));
    // The good mirror comes first as number 0, so the refused one is reported as "mirror 1". One
    // bad URL is enough to stop the whole manifest.
    const test::PublishRun run = RunPublish({"manifest", "--package", "heyu_setup.exe", "--mirror",
                                             "http://good.example/p.exe", "--mirror", row.url},
                                            m_dir.path());
    EXPECT_EQ(run.exitCode, 2);
    // The output is decoded before comparing because the NonAscii row expects its URL to come back
    // unchanged in the message.
    const QString err = QString::fromLocal8Bit(run.err);
    EXPECT_TRUE(err.contains(QStringLiteral("mirror 1 refused: ") + row.url)) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(row.reason))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(path("dlheyu.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlRefused,
    ::testing::Values(UrlRow{"FileScheme", "file:///srv/heyu_setup.exe", "scheme \"file\""},
                      UrlRow{"ScpScheme", "scp://host/heyu_setup.exe", "scheme \"scp\""},
                      UrlRow{"NoScheme", "mirror.example/heyu_setup.exe", "no scheme"},
                      UrlRow{"Over511Characters", "http://h.example/" + QString(495, u'a'), "512 characters"},
                      UrlRow{"Tab", "http://h.example/a\tb.exe", "control character U+0009"},
                      UrlRow{"Delete", QStringLiteral("http://h.example/a") + QChar(0x7f), "U+007F"},
                      UrlRow{"Blank", "http://h.example/a b.exe", "blank"},
                      UrlRow{"NonAscii", QStringLiteral("http://h.example/禾屿.exe"), "printable ASCII"},
                      UrlRow{"NoHost", "http:///heyu_setup.exe", "no host"},
                      UrlRow{"OnlyAPort", "http://:8080/heyu_setup.exe", "no host"}),
    [](const ::testing::TestParamInfo<UrlRow>& info) { return std::string(info.param.name); });

// Calls the check directly, without running the program. An empty optional means the URL is
// accepted. The list covers an upper-case scheme, a user name with a port, an IPv6 host and a
// blank written as %20.
TEST(UrlRefusal, AcceptsWhatTheInstallerCanUse) {
    for (const QString& url :
         {QStringLiteral("http://mirror.example/heyu_setup.exe"),
          QStringLiteral("HTTP://mirror.example/a.exe"),
          QStringLiteral("ftp://user@10.0.0.1:2121/pub/heyu_setup.exe"),
          QStringLiteral("https://[2001:db8::1]/heyu_setup.exe?x=1%20y"),
          "http://h.example/" + QString(494, u'a')}) { // 511 characters: the most the installer reads
        EXPECT_EQ(publish::UrlRefusal(url), std::nullopt) << url.toStdString();
    }
}

// Wrong usage is told apart from files that cannot be read.
struct UsageRow {
    const char* name;
    // The whole command line, beginning with the command itself; an empty list stands for a call
    // without arguments.
    QStringList args;
    // 2 is wrong usage, 3 a file that cannot be read or used.
    int exitCode;
    const char* phrase;
};

void PrintTo(const UsageRow& row, std::ostream* os) {
    *os << row.name;
}

class Usage : public PublishTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(Usage, ExitsWithItsStatusAndSaysWhy) {
    const UsageRow& row = GetParam();
    ASSERT_TRUE(WriteFile(path("p"), "hello"));
    ASSERT_TRUE(WriteFile(path("bad.key"), "not a key\n"));
    // With the mode narrowed to its owner, bad.key passes the permission check, so the refusal is
    // about its content.
    ASSERT_TRUE(QFile::setPermissions(path("bad.key"), QFile::ReadOwner | QFile::WriteOwner));
    const test::PublishRun run = RunPublish(row.args, m_dir.path());
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_TRUE(run.err.contains(row.phrase)) << run.err.toStdString();
    // No row may leave a manifest under the default output name, whatever the reason for the
    // refusal.
    EXPECT_FALSE(QFile::exists(path("dlheyu.txt")));
}

// The key file k is not created, so the rows that sign with it and expect 2 also show that option
// values are judged before the key is read; otherwise the status would be 3. BadCheckKey does the
// same for check, whose manifest is missing too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(
        UsageRow{"NoCommand", {}, 2, "no command"},
        UsageRow{"UnknownCommand", {"publish"}, 2, "unknown command publish"},
        UsageRow{"UnknownOption",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--fast"},
                 2,
                 "unknown option --fast"},
        UsageRow{"NoMirror", {"manifest", "--package", "p"}, 2, "--mirror"},
        UsageRow{"ExpiryWithoutSign",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--expires", "7"},
                 2,
                 "need --sign"},
        UsageRow{"SerialWithoutSign",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--serial", "7"},
                 2,
                 "need --sign"},
        UsageRow{"ExpiryNotANumber",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--sign", "k", "--expires", "soon"},
                 2,
                 "1 to 45"},
        // Installers refuse an expiry further ahead: the tool does not write one.
        UsageRow{"ExpiryBeyondFortyFiveDays",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--sign", "k", "--expires", "46"},
                 2,
                 "1 to 45"},
        UsageRow{"SerialNegative",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--sign", "k", "--serial=-1"},
                 2,
                 "--serial takes"},
        UsageRow{"SerialWithLeadingZero",
                 {"manifest", "--package", "p", "--mirror", "http://h/p", "--sign", "k", "--serial", "07"},
                 2,
                 "--serial takes"},
        UsageRow{
            "MissingPackage", {"manifest", "--package", "missing", "--mirror", "http://h/p"}, 3, "missing"},
        UsageRow{
            "NotAKeyFile",
            {"manifest", "--package", "p", "--mirror", "http://h/p", "--sign", "bad.key", "--expires", "7"},
            3,
            "no heyu-publish secret key"},
        UsageRow{"BadCheckKey", {"check", "dlheyu.txt", "--key", "abc"}, 2, "no public key"}),
    [](const ::testing::TestParamInfo<UsageRow>& info) { return std::string(info.param.name); });

// Help that was asked for is a success: status 0, with the text on standard output. Only these
// fragments are fixed, so the wording around them may change.
TEST_F(PublishTest, HelpIsTheUsageText) {
    const test::PublishRun run = RunPublish({"--help"}, m_dir.path());
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part : {"SYNOPSIS", "heyu-publish keygen KEYFILE", "EXIT STATUS", "--expires DAYS",
                             "--serial N", "--quick"})
        EXPECT_TRUE(run.out.contains(part)) << part;
}

} // namespace
} // namespace heyu
