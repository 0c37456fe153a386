// heyu-publish sign-file and verify-file: the detached signature of a file handed out as it is,
// checked by the tool, by libsodium on the file's bytes, and by stock tools (sha256sum, openssl).
#include "publish_runner.h"
#include "test_env.h"

#include "install/publisher_keys.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sodium.h>

#include <functional>

namespace heyu {
namespace {

using test::ReadFile;
using test::RunPublish;
using test::WriteFile;

// The rows of the Cases table spell this name out in their expected messages, so a change here has
// to be made there too. The name is bare because the commands run inside the temporary folder.
constexpr char kInstaller[] = "heyu-setup-1.2.3-x86_64";

// A signed installer stand-in, its key, and a second key that did not sign it.
class SignedFile : public ::testing::Test {
public:
    // The order matters: the file and its key must exist before sign-file runs, and that run
    // leaves the .sig and .sha256 files the tests read. A failed ASSERT here makes GoogleTest skip
    // the test body.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QByteArray bytes;
        // The formula gives the same bytes on each run. The product first exceeds INT_MAX at i =
        // 271182, and its largest value, 2375692081, still fits in 32 unsigned bits.
        for (unsigned i = 0; i < 300000; ++i)
            bytes.append(static_cast<char>((i * 7919u) >> 3)); // unsigned: the product passes INT_MAX
        ASSERT_TRUE(WriteFile(path(kInstaller), bytes));
        m_publicKey = keygen("publisher.key");
        m_otherKey = keygen("other.key");
        const test::PublishRun sign =
            RunPublish({"sign-file", kInstaller, "--sign", "publisher.key"}, m_dir.path());
        ASSERT_EQ(sign.exitCode, 0) << sign.err.toStdString();
    }
    // Returns the Base64 public key that keygen prints, without its newline. ASSERT works only in
    // functions returning void, so a failed run is recorded by EXPECT and the caller goes on with
    // whatever was printed.
    QByteArray keygen(const char* name) {
        const test::PublishRun run = RunPublish({"keygen", name}, m_dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out.trimmed();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString sigPath() const { return path(kInstaller) + ".sig"; }
    QString digestPath() const { return path(kInstaller) + ".sha256"; }
    // Flips the lowest bit of one byte and keeps the file's length, so a refusal comes from the
    // content and not from the size. A second call at the same offset restores the file. The
    // offset must not be negative, as only the upper bound is checked.
    void flipByte(const QString& file, qsizetype at) {
        QByteArray bytes = ReadFile(file);
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        ASSERT_TRUE(WriteFile(file, bytes));
    }

    // GoogleTest builds a new fixture for each test, so each one has its own folder and keys, and
    // the folder is deleted with the fixture. The members are public because the lambdas of
    // VerifyRow reach them from outside the class.
    QTemporaryDir m_dir;
    QByteArray m_publicKey;
    QByteArray m_otherKey;
};

TEST_F(SignedFile, TheSignatureIsRawEd25519OverTheWholeFile) {
    const QByteArray signature = ReadFile(sigPath());
    // The .sig file holds the 64 signature bytes and nothing else: no header, no text encoding, no
    // newline.
    ASSERT_EQ(signature.size(), static_cast<qsizetype>(crypto_sign_BYTES));
    const std::optional<PublicKey> key = ParsePublicKey(m_publicKey.toStdString());
    ASSERT_TRUE(key.has_value());
    const QByteArray file = ReadFile(path(kInstaller));
    // sodium_init returns 0 the first time and 1 when the library is already set up, so both count
    // as success; only -1 is a failure.
    ASSERT_GE(sodium_init(), 0);
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                          reinterpret_cast<const unsigned char*>(file.constData()),
                                          static_cast<unsigned long long>(file.size()), key->data()),
              0);
}

TEST_F(SignedFile, Sha256sumChecksTheDigestFile) {
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    // A missing sha256sum fails this test, whereas the openssl test below is skipped when its tool
    // is missing.
    ASSERT_FALSE(sha256sum.isEmpty());
    QProcess check;
    check.setWorkingDirectory(m_dir.path());
    // With -c, sha256sum opens the name written in the digest file relative to its working
    // directory. The check therefore passes only if that file holds a name that resolves inside
    // the temporary folder.
    check.start(sha256sum, {"-c", QStringLiteral("%1.sha256").arg(kInstaller)});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    EXPECT_EQ(check.readAllStandardOutput(), QByteArray(kInstaller) + ": OK\n");
}

// What verify-file says after one change to the signed set.
struct VerifyRow {
    const char* name;
    // Runs after SetUp has signed the file. An ASSERT inside the lambda leaves just the lambda, so
    // verify-file still runs afterwards, with the failure already recorded.
    std::function<void(SignedFile&)> change;
    bool withOtherKey; // verify with the key that did not sign
    int exitCode;
    // Each phrase must occur somewhere in the output; their order is not checked.
    std::vector<const char*> saying; // on standard error, or standard output when good
    std::vector<const char*> notSaying;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it, a failure would show the struct as raw bytes.
void PrintTo(const VerifyRow& row, std::ostream* os) {
    *os << row.name;
}

// SignedFile already derives from ::testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class VerifyFile : public SignedFile, public ::testing::WithParamInterface<VerifyRow> {};

TEST_P(VerifyFile, SaysWhetherTheFileIsVouchedForAndWhyNot) {
    const VerifyRow& row = GetParam();
    row.change(*this);
    const QByteArray key = row.withOtherKey ? m_otherKey : m_publicKey;
    const test::PublishRun run = RunPublish({"verify-file", kInstaller, "--key", key}, m_dir.path());
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
    // The verdict goes to standard output when good and to standard error when not. The last check
    // holds the tool to that split: on failure, standard output must be empty.
    const QByteArray said = row.exitCode == 0 ? run.out : run.err;
    for (const char* text : row.saying)
        EXPECT_TRUE(said.contains(text)) << "expected \"" << text << "\" in: " << said.toStdString();
    for (const char* text : row.notSaying)
        EXPECT_FALSE(said.contains(text)) << "unexpected \"" << text << "\" in: " << said.toStdString();
    if (row.exitCode == 0)
        EXPECT_TRUE(run.out.contains(key)) << "names the key that signed";
    else
        EXPECT_TRUE(run.out.isEmpty());
}

using F = SignedFile;
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyFile,
    ::testing::Values(
        VerifyRow{"Good",
                  [](F&) {},
                  false,
                  0,
                  {"good signature by", "as heyu-setup-1.2.3-x86_64.sha256 names"},
                  {}},
        VerifyRow{"GoodWithoutDigestFile",
                  [](F& f) { ASSERT_TRUE(QFile::remove(f.digestPath())); },
                  false,
                  0,
                  {"good signature by", "(no heyu-setup-1.2.3-x86_64.sha256 to compare)"},
                  {}},
        VerifyRow{
            "OneByteOfTheFileChanged",
            [](F& f) { f.flipByte(f.path(kInstaller), 150000); },
            false,
            1,
            {".sig does not verify", "not the", "heyu-setup-1.2.3-x86_64.sha256 names", "NOT vouched for"},
            {}},
        VerifyRow{"SignatureChanged",
                  [](F& f) { f.flipByte(f.sigPath(), 40); },
                  false,
                  1,
                  {".sig does not verify", "NOT vouched for"},
                  {"SHA-256 of"}},
        VerifyRow{"SignatureMissing",
                  [](F& f) { ASSERT_TRUE(QFile::remove(f.sigPath())); },
                  false,
                  1,
                  {"heyu-setup-1.2.3-x86_64.sig is missing", "NOT vouched for"},
                  {"SHA-256 of"}},
        VerifyRow{
            "WrongKey", [](F&) {}, true, 1, {".sig does not verify with the given key", "another key"}, {}},
        VerifyRow{"SignatureCut",
                  [](F& f) {
                      const QString sig = f.sigPath();
                      // One byte short of the 64 expected, which gives the "it holds 63" of the
                      // message. ReadFile finishes before WriteFile opens the same path.
                      ASSERT_TRUE(WriteFile(sig, ReadFile(sig).left(63)));
                  },
                  false,
                  1,
                  {".sig is no signature", "64 bytes was expected, it holds 63"},
                  {}},
        VerifyRow{"SignatureAsText",
                  [](F& f) {
                      const QString sig = f.sigPath();
                      // Base64 turns the 64 bytes into 88 characters, and the newline makes 89, so
                      // the file is too long to be a raw signature.
                      ASSERT_TRUE(WriteFile(sig, ReadFile(sig).toBase64() + '\n'));
                  },
                  false,
                  1,
                  {".sig is no signature", "it holds more"},
                  {}},
        VerifyRow{"DigestFileNamesAnotherDigest",
                  [](F& f) {
                      // 64 hex digits and two blanks make a well-formed sha256sum line, so the
                      // digest itself is what disagrees. The signature is still good, which is why
                      // "does not verify" must not appear.
                      ASSERT_TRUE(
                          WriteFile(f.digestPath(), QByteArray(64, 'a') + "  heyu-setup-1.2.3-x86_64\n"));
                  },
                  false,
                  1,
                  {"not the aaaaaaaa", "NOT vouched for"},
                  {"does not verify"}},
        VerifyRow{"DigestFileNamesAnotherFile",
                  [](F& f) {
                      const QString digest = f.digestPath();
                      // Hex digits contain no x, so the replacement touches the name alone. The
                      // digest stays right but belongs to another file name, and a good signature
                      // does not make up for that: the exit status is 1.
                      ASSERT_TRUE(WriteFile(digest, ReadFile(digest).replace("x86_64", "i386")));
                  },
                  false,
                  1,
                  {"has no SHA-256 line for heyu-setup-1.2.3-x86_64"},
                  {"does not verify"}}),
    [](const ::testing::TestParamInfo<VerifyRow>& info) { return std::string(info.param.name); });

TEST_F(SignedFile, AKeysFileWithTheSignersKeyAmongOthersVerifies) {
    // The signer's key comes last, after a comment line, a key that does not match and an empty
    // line, so the tool has to get past all three to find it.
    ASSERT_TRUE(WriteFile(path("keys.txt"), "# publisher keys\n" + m_otherKey + "\n\n" + m_publicKey + "\n"));
    const test::PublishRun run =
        RunPublish({"verify-file", kInstaller, "--keys-file", "keys.txt"}, m_dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("good signature by " + m_publicKey)) << run.out.toStdString();

    ASSERT_TRUE(WriteFile(path("others.txt"), m_otherKey + "\n"));
    // Well-formed keys that did not sign give status 1, the failed check, and not the 2 of a usage
    // error.
    EXPECT_EQ(RunPublish({"verify-file", kInstaller, "--keys-file", "others.txt"}, m_dir.path()).exitCode, 1);
}

TEST_F(SignedFile, ABadKeyIsAUsageError) {
    const test::PublishRun run = RunPublish({"verify-file", kInstaller, "--key", "not-a-key"}, m_dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("is no public key")) << run.err.toStdString();
    // The first key would verify the file, yet the malformed second line refuses the whole list.
    // The message counts lines from 1, hence keys.txt:2.
    ASSERT_TRUE(WriteFile(path("keys.txt"), m_publicKey + "\nnot-a-key\n"));
    const test::PublishRun fromFile =
        RunPublish({"verify-file", kInstaller, "--keys-file", "keys.txt"}, m_dir.path());
    EXPECT_EQ(fromFile.exitCode, 2);
    EXPECT_TRUE(fromFile.err.contains("keys.txt:2")) << fromFile.err.toStdString();
}

// A user without heyu-publish checks the file with openssl and the PEM form of the key.
TEST_F(SignedFile, OpensslVerifiesTheSignatureWithThePemKey) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed (scripts/setup installs it)";
    const test::PublishRun pem = RunPublish({"public-pem", m_publicKey}, m_dir.path());
    ASSERT_EQ(pem.exitCode, 0) << pem.err.toStdString();
    ASSERT_TRUE(WriteFile(path("publisher.pem"), pem.out));

    // Success needs a normal exit, status 0 and the printed verdict together, since the exit code
    // means nothing after a crash. -rawin makes openssl take the file itself as the message, not a
    // digest of it.
    const auto opensslVerifies = [&] {
        QProcess verify;
        verify.setWorkingDirectory(m_dir.path());
        verify.start(openssl, {"pkeyutl", "-verify", "-pubin", "-inkey", "publisher.pem", "-rawin", "-in",
                               kInstaller, "-sigfile", QStringLiteral("%1.sig").arg(kInstaller)});
        EXPECT_TRUE(verify.waitForFinished(30000));
        return verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0 &&
               verify.readAllStandardOutput().contains("Signature Verified Successfully");
    };
    EXPECT_TRUE(opensslVerifies());

    // openssl reads the same key from the PEM that heyu-publish prints.
    QProcess der;
    // This process has no working directory set, so the PEM file is given by its full path.
    der.start(openssl, {"pkey", "-pubin", "-in", path("publisher.pem"), "-outform", "DER"});
    ASSERT_TRUE(der.waitForFinished(30000));
    // The DER form of an Ed25519 public key ends with the 32 raw key bytes, and their Base64 is
    // the text keygen printed.
    EXPECT_EQ(der.readAllStandardOutput().right(32).toBase64(), m_publicKey);

    // The same command must now fail, which shows that the success above depended on the file's
    // bytes.
    flipByte(path(kInstaller), 7);
    EXPECT_FALSE(opensslVerifies());
}

} // namespace
} // namespace heyu
