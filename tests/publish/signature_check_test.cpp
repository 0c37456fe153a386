// The installer's signature check over a whole installation run: the [Sign] section travels from
// the manifest to the package check, and any failure is handled as a digest mismatch.
#include "install_run_fixture.h"

#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "install/publisher_keys_built_in.h"
#include "install/release_serial.h"
#include "publish/manifest_writer.h"
#include "publish/secret_key.h"

#include "platform/run_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace heyu {
namespace {

using test::InstallRunFixture;
using test::Md5Of;
using test::RunOutcome;
using test::ScopedEnv;
using test::WriteFile;

struct KeyPair {
    PublicKey publicKey{};
    std::unique_ptr<publish::SecretKey> secret = std::make_unique<publish::SecretKey>();
    KeyPair() { crypto_sign_keypair(publicKey.data(), secret->data()); }
};

publish::PackageDigests DigestsOf(const QByteArray& bytes) {
    PackageSha256 sha256;
    sha256.update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const PackageFacts facts = sha256.finish();
    return {facts.size, Md5Of(bytes), QString::fromStdString(Sha256Hex(facts.sha256))};
}

// A statement of `terms` signed with `key`, as a manifest's [Sign] section carries it.
PackageStatement SignTerms(const StatementTerms& terms, const publish::SecretKey& key) {
    const std::string text = CanonicalStatement(terms);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         key.data());
    PackageStatement statement;
    statement.sha256 = QString::fromStdString(terms.sha256Hex);
    statement.size = QString::number(terms.size);
    statement.expires = QString::number(terms.expires);
    statement.signature = QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64();
    if (terms.version == 2) {
        statement.version = QStringLiteral("2");
        statement.product = QString::fromStdString(terms.product);
        statement.serial = QString::number(terms.serial);
    }
    return statement;
}

class SignatureCheckTest : public InstallRunFixture {
public:
    void SetUp() override {
        InstallRunFixture::SetUp();
        // The remembered release serial lives in the state folder: the test's own.
        m_stateEnv = std::make_unique<ScopedEnv>("XDG_STATE_HOME", path("state"));
    }
    void TearDown() override {
        InstallRunFixture::TearDown(); // waits for the worker, which reads the keys
        PublisherKeys() = m_savedKeys;
    }

    // Serves a manifest for the mirror with `md5` and, when given, `sign`.
    void serve(const QString& md5, const std::optional<PackageStatement>& sign) {
        ASSERT_TRUE(WriteFile(path("ftp/Skin/dlheyu.txt"), publish::ManifestText({mirrorUrl()}, md5, sign)));
    }
    PackageStatement signPackage(const QByteArray& bytes, std::int64_t expires,
                                 std::int64_t serial = 100) const {
        return publish::SignPackage(DigestsOf(bytes), expires, serial, *m_publisher.secret);
    }
    std::int64_t inAWeek() const { return NowUnixSeconds() + 7 * 86400; }
    QString stateFolder() const { return path("state/heyu-setup"); }

    std::unique_ptr<ScopedEnv> m_stateEnv;

    KeyPair m_publisher;
    KeyPair m_stranger;
    const std::vector<PublicKey> m_savedKeys = PublisherKeys();
};

struct SignatureRow {
    const char* name;
    std::function<void(SignatureCheckTest&)> arrange;
    bool runs; // true: report 1, states -1 then 1, the package ran; false: report 2, state 0, nothing ran
};

void PrintTo(const SignatureRow& row, std::ostream* os) {
    *os << row.name;
}

class SignatureOutcome : public SignatureCheckTest, public ::testing::WithParamInterface<SignatureRow> {};

TEST_P(SignatureOutcome, ReportStatesAndSetupRun) {
    const SignatureRow& row = GetParam();
    row.arrange(*this);
    const QString folder = path("inst/app");
    const RunOutcome out = run(folder);
    ASSERT_TRUE(out.finished);

    std::vector<QString> queries;
    for (const test::LoggedRequest& r : reports())
        queries.push_back(r.query);
    EXPECT_EQ(queries, std::vector<QString>{row.runs ? "oemid=0&type=1" : "oemid=0&type=2"});
    const std::vector<int> states = row.runs ? std::vector<int>{-1, 1} : std::vector<int>{0};
    EXPECT_EQ(out.states, states);
    EXPECT_EQ(QFile::exists(folder + "/setup-args.txt"), row.runs);
    // With keys a failed mirror is not followed by the built-in URL, whose package no statement
    // covers.
    if (!PublisherKeys().empty()) {
        for (const test::LoggedRequest& d : downloads())
            EXPECT_NE(d.path, "/heyu_setup.exe");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureOutcome,
    ::testing::Values(
        SignatureRow{"ValidPackage",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, t.inAWeek()));
                     },
                     true},
        // Whoever changes the package on the way can change the manifest's MD5 with it, but not
        // the signed statement.
        SignatureRow{"TamperedPackageWithMatchingMd5InATamperedManifest",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         QByteArray tampered = t.m_package;
                         tampered[tampered.size() / 2] =
                             static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
                         t.servePackage("mirror/heyu_setup.exe", tampered);
                         t.serve(Md5Of(tampered), t.signPackage(t.m_package, t.inAWeek()));
                     },
                     false},
        SignatureRow{"SignedByAKeyNotBuiltIn",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_stranger.publicKey};
                         t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, t.inAWeek()));
                     },
                     false},
        // Rotation: an installer with the old and the new key takes a package signed with either.
        SignatureRow{"SignedByTheSecondOfTwoKeys",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_stranger.publicKey, t.m_publisher.publicKey};
                         t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, t.inAWeek()));
                     },
                     true},
        SignatureRow{"ExpiredStatement",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, NowUnixSeconds() - 60));
                     },
                     false},
        SignatureRow{"MissingSection",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.serve(Md5Of(t.m_package), std::nullopt);
                     },
                     false},
        // The package's own digest and size, with the signature of another package's statement.
        SignatureRow{"SignatureOverOtherBytes",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         PackageStatement sign = t.signPackage(t.m_package, t.inAWeek());
                         sign.signature = t.signPackage(t.m_package + "x", t.inAWeek()).signature;
                         t.serve(Md5Of(t.m_package), sign);
                     },
                     false},
        // The signed size bounds the transfer: a mirror sending more is a failed transfer, and
        // nothing of it runs.
        SignatureRow{"MirrorSendsMoreThanTheSignedSize",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.servePackage("mirror/heyu_setup.exe", t.m_package + "appended");
                         t.serve(Md5Of(t.m_package + "appended"), t.signPackage(t.m_package, t.inAWeek()));
                     },
                     false},
        // A valid signature does not stand in for a wrong MD5: that check stays as it is.
        SignatureRow{"ValidSignatureButWrongMd5",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.serve(Md5Of("other"), t.signPackage(t.m_package, t.inAWeek()));
                     },
                     false},
        // An older release, validly signed and not expired, served to an installer that has
        // verified a newer one: a rollback.
        SignatureRow{"OlderReleaseThanOneVerifiedBefore",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         ASSERT_TRUE(RememberSerial(200, t.stateFolder()));
                         t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, t.inAWeek(), 199));
                     },
                     false},
        // The same release again (another run, a statement signed anew) installs.
        SignatureRow{"SameReleaseAsTheOneVerifiedBefore",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         ASSERT_TRUE(RememberSerial(200, t.stateFolder()));
                         t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, t.inAWeek(), 200));
                     },
                     true},
        // The first form names no serial: once a second-form statement was verified, it is an
        // older release too.
        SignatureRow{"FirstFormAfterASecondFormWasVerified",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         ASSERT_TRUE(RememberSerial(1, t.stateFolder()));
                         t.serve(Md5Of(t.m_package),
                                 publish::SignPackageFirstForm(DigestsOf(t.m_package), t.inAWeek(),
                                                               *t.m_publisher.secret));
                     },
                     false},
        // A statement valid for years would outlive every later release.
        SignatureRow{"ExpiryMoreThanFortyFiveDaysAhead",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.serve(Md5Of(t.m_package),
                                 t.signPackage(t.m_package, NowUnixSeconds() + 46 * 86400));
                     },
                     false},
        SignatureRow{"StatementForAnotherProduct",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         const publish::PackageDigests d = DigestsOf(t.m_package);
                         t.serve(Md5Of(t.m_package),
                                 SignTerms({2, "heyu-beta", 100, d.sha256.toStdString(), d.size, t.inAWeek()},
                                           *t.m_publisher.secret));
                     },
                     false},
        // Sites move over: a build that accepts the first form still installs from it.
        SignatureRow{"FirstFormStatement",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {t.m_publisher.publicKey};
                         t.serve(Md5Of(t.m_package),
                                 publish::SignPackageFirstForm(DigestsOf(t.m_package), t.inAWeek(),
                                                               *t.m_publisher.secret));
                     },
                     kBuiltInAcceptsStatementV1},
        // Without keys the installer behaves as it always has: even a broken section is ignored.
        SignatureRow{"WithoutKeysTheSectionIsIgnored",
                     [](SignatureCheckTest& t) {
                         PublisherKeys() = {};
                         PackageStatement sign = t.signPackage(t.m_package, NowUnixSeconds() - 60);
                         sign.signature = QStringLiteral("broken");
                         t.serve(Md5Of(t.m_package), sign);
                     },
                     true}),
    [](const ::testing::TestParamInfo<SignatureRow>& info) { return std::string(info.param.name); });

// A verified statement raises the remembered serial; a refused one leaves it. The file sits in
// the private state folder and is replaced whole.
TEST_F(SignatureCheckTest, AVerifiedReleaseIsRememberedInThePrivateStateFolder) {
    PublisherKeys() = {m_publisher.publicKey};
    serve(Md5Of(m_package), signPackage(m_package, inAWeek(), 300));
    ASSERT_TRUE(run(path("inst/app")).finished);
    EXPECT_EQ(RememberedSerial(stateFolder()), 300);
    EXPECT_EQ(QFileInfo(stateFolder()).permissions() & 0x0077, 0); // nothing for group or others
    EXPECT_EQ(QFileInfo(stateFolder() + "/release-serial").permissions() & 0x0077, 0);
    EXPECT_EQ(QDir(stateFolder()).entryList(QDir::Files), QStringList{"release-serial"});

    serve(Md5Of(m_package), signPackage(m_package, inAWeek(), 250));
    ASSERT_TRUE(run(path("inst/app2")).finished);
    EXPECT_FALSE(QFile::exists(path("inst/app2/setup-args.txt")));
    EXPECT_EQ(RememberedSerial(stateFolder()), 300);
}

// The serial file is read only as a regular file of the user's own: a link planted under its name
// counts as nothing remembered and is replaced, not written through.
TEST(ReleaseSerial, ALinkUnderItsNameIsNeitherReadNorWrittenThrough) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath("state");
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_TRUE(WriteFile(dir.filePath("elsewhere"), "999\n"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), state + "/release-serial"));
    EXPECT_EQ(RememberedSerial(state), 0);
    ASSERT_TRUE(RememberSerial(5, state));
    EXPECT_EQ(RememberedSerial(state), 5);
    EXPECT_FALSE(QFileInfo(state + "/release-serial").isSymLink());
    EXPECT_EQ(test::ReadFile(dir.filePath("elsewhere")), "999\n");
}

TEST(StatementRules, StartAsTheBuildGaveThem) {
    EXPECT_EQ(BuiltInStatementRules().minimumSerial, HEYU_STATEMENT_SERIAL_FLOOR_OF_BUILD);
    EXPECT_EQ(BuiltInStatementRules().acceptVersion1, HEYU_ACCEPT_STATEMENT_V1_OF_BUILD);
}

// Each refusal says in the run log which check failed. One that no package could pass (no
// statement, expired, a key not ours) is made before the transfer: nothing is fetched, and the
// report goes out as for a failed check. Size and SHA-256 can only be judged on the bytes.
struct RefusalRow {
    const char* name;
    std::function<void(SignatureCheckTest&)> arrange;
    const char* logged;      // the reason in the run log's line
    bool fetched;            // the package was requested
    bool inTransfer = false; // refused by the transfer itself, as the statement bounds it
};

void PrintTo(const RefusalRow& row, std::ostream* os) {
    *os << row.name;
}

class SignatureRefusal : public SignatureCheckTest, public ::testing::WithParamInterface<RefusalRow> {
public:
    void SetUp() override {
        SignatureCheckTest::SetUp();
        m_state = std::make_unique<test::ScopedEnv>("XDG_STATE_HOME", path("state"));
        CloseRunLog();
        m_log = OpenRunLog();
        ASSERT_FALSE(m_log.isEmpty());
    }
    void TearDown() override {
        SignatureCheckTest::TearDown();
        CloseRunLog();
    }
    std::unique_ptr<test::ScopedEnv> m_state;
    QString m_log;
};

TEST_P(SignatureRefusal, LogsWhichCheckFailed) {
    const RefusalRow& row = GetParam();
    PublisherKeys() = {m_publisher.publicKey};
    row.arrange(*this);
    const RunOutcome out = run(path("inst/app"));
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, std::vector<int>{0});
    std::vector<QString> queries;
    for (const test::LoggedRequest& r : reports())
        queries.push_back(r.query);
    EXPECT_EQ(queries, std::vector<QString>{"oemid=0&type=2"});
    EXPECT_EQ(!downloads().empty(), row.fetched);

    const QString log = QString::fromUtf8(test::ReadFile(m_log));
    const QString prefix = row.inTransfer ? QString()
                           : row.fetched  ? QStringLiteral("signature refused: ")
                                          : QStringLiteral("signature refused before the download of ");
    const QRegularExpression line(QRegularExpression::escape(prefix) + ".*" +
                                  QRegularExpression::escape(QString::fromUtf8(row.logged)));
    EXPECT_TRUE(log.contains(line)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureRefusal,
    ::testing::Values(
        // The update server is down: the built-in URL comes with no statement at all.
        RefusalRow{"BuiltInUrlWithoutStatement",
                   [](SignatureCheckTest& t) {
                       t.m_refusing = std::make_unique<test::RefusingPort>();
                       Settings().manifestUrl = t.m_refusing->url("ftp", "Skin/dlheyu.txt");
                   },
                   "no signed statement comes with the package (missing)", false},
        RefusalRow{"ManifestWithoutStatement",
                   [](SignatureCheckTest& t) { t.serve(Md5Of(t.m_package), std::nullopt); },
                   "no signed statement comes with the package (missing)", false},
        RefusalRow{"Expired",
                   [](SignatureCheckTest& t) {
                       t.serve(Md5Of(t.m_package), t.signPackage(t.m_package, NowUnixSeconds() - 60));
                   },
                   "the signed statement has expired (expired)", false},
        RefusalRow{"SignedByAnotherKey",
                   [](SignatureCheckTest& t) {
                       t.serve(Md5Of(t.m_package), publish::SignPackage(DigestsOf(t.m_package), t.inAWeek(),
                                                                        100, *t.m_stranger.secret));
                   },
                   "no publisher key of this installer made the signature (bad-signature)", false},
        RefusalRow{"Malformed",
                   [](SignatureCheckTest& t) {
                       PackageStatement sign = t.signPackage(t.m_package, t.inAWeek());
                       sign.size = "0" + sign.size;
                       t.serve(Md5Of(t.m_package), sign);
                   },
                   "the signed statement is not of its form (malformed)", false},
        // The signed size bounds the transfer: an announced length other than it ends the
        // transfer before the body, and a body that ends short of it is a transfer broken off.
        RefusalRow{"SizeDiffers",
                   [](SignatureCheckTest& t) {
                       const QByteArray shorter = t.m_package.chopped(1);
                       t.servePackage("mirror/heyu_setup.exe", shorter);
                       t.serve(Md5Of(shorter), t.signPackage(t.m_package, t.inAWeek()));
                   },
                   "the package is signed to have", true, true},
        RefusalRow{"DigestDiffers",
                   [](SignatureCheckTest& t) {
                       QByteArray tampered = t.m_package;
                       tampered[tampered.size() / 2] =
                           static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
                       t.servePackage("mirror/heyu_setup.exe", tampered);
                       t.serve(Md5Of(tampered), t.signPackage(t.m_package, t.inAWeek()));
                   },
                   "the package's SHA-256 differs from the signed one (digest-differs)", true}),
    [](const ::testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

TEST(PublisherKeys, StartAsTheBuildGaveThem) {
    const std::optional<std::vector<PublicKey>> given = ParsePublicKeyList(HEYU_PUBLISHER_KEYS_OF_BUILD);
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(BuiltInPublisherKeys(), *given);
}

TEST(PublisherKeys, ListsAreSplitAtSemicolonsAndCommas) {
    KeyPair a;
    KeyPair b;
    const auto text = [](const PublicKey& k) { return publish::PublicKeyText(k).toStdString(); };
    const std::optional<std::vector<PublicKey>> keys =
        ParsePublicKeyList(" " + text(a.publicKey) + " ;" + text(b.publicKey) + ",;");
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, (std::vector<PublicKey>{a.publicKey, b.publicKey}));
    EXPECT_EQ(ParsePublicKeyList(""), std::vector<PublicKey>{});
    // One entry that is no key spoils the list: trusting fewer keys than meant is no fallback.
    EXPECT_EQ(ParsePublicKeyList(text(a.publicKey) + ";" + text(b.publicKey).substr(1)), std::nullopt);
    EXPECT_EQ(ParsePublicKey(text(a.publicKey) + "\n"), std::nullopt);
}

// The statement's texts must be exactly of the signed form; near misses are malformed, not
// quietly normalised.
struct FormRow {
    const char* name;
    std::function<void(PackageStatement&)> change;
    SignatureVerdict verdict;
};

void PrintTo(const FormRow& row, std::ostream* os) {
    *os << row.name;
}

class StatementForm : public ::testing::TestWithParam<FormRow> {};

TEST_P(StatementForm, IsCheckedStrictly) {
    KeyPair publisher;
    const QByteArray package = "package bytes";
    const publish::PackageDigests digests = DigestsOf(package);
    PackageStatement sign = publish::SignPackage(digests, NowUnixSeconds() + 3600, 100, *publisher.secret);
    GetParam().change(sign);
    PackageSha256 sha256;
    sha256.update(package.constData(), static_cast<std::size_t>(package.size()));
    EXPECT_EQ(CheckStatement(sign, {publisher.publicKey}, NowUnixSeconds(), sha256.finish()),
              GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementForm,
    ::testing::Values(
        FormRow{"AsSigned", [](PackageStatement&) {}, SignatureVerdict::Valid},
        FormRow{"DigestInCapitals", [](PackageStatement& s) { s.sha256 = s.sha256.toUpper(); },
                SignatureVerdict::Malformed},
        FormRow{"SizeWithLeadingZero", [](PackageStatement& s) { s.size = "0" + s.size; },
                SignatureVerdict::Malformed},
        FormRow{"SizeWithSign", [](PackageStatement& s) { s.size = "+" + s.size; },
                SignatureVerdict::Malformed},
        FormRow{"ExpiryMissing", [](PackageStatement& s) { s.expires.clear(); }, SignatureVerdict::Malformed},
        FormRow{"SignatureCut", [](PackageStatement& s) { s.signature.chop(4); },
                SignatureVerdict::Malformed},
        FormRow{"SignatureWithTrailingText", [](PackageStatement& s) { s.signature += "AAAA"; },
                SignatureVerdict::Malformed},
        FormRow{"OtherSizeThanSigned",
                [](PackageStatement& s) { s.size = QString::number(s.size.toInt() + 1); },
                SignatureVerdict::BadSignature},
        FormRow{"LaterExpiryThanSigned",
                [](PackageStatement& s) { s.expires = QString::number(s.expires.toLongLong() + 1); },
                SignatureVerdict::BadSignature},
        FormRow{"Empty", [](PackageStatement& s) { s = PackageStatement{}; }, SignatureVerdict::Missing},
        FormRow{"OtherSerialThanSigned", [](PackageStatement& s) { s.serial = "101"; },
                SignatureVerdict::BadSignature},
        FormRow{"OtherProductThanSigned", [](PackageStatement& s) { s.product = "heyux"; },
                SignatureVerdict::BadSignature},
        FormRow{"SerialMissing", [](PackageStatement& s) { s.serial.clear(); }, SignatureVerdict::Malformed},
        FormRow{"SerialWithLeadingZero", [](PackageStatement& s) { s.serial = "0" + s.serial; },
                SignatureVerdict::Malformed},
        FormRow{"ProductWithALineBreak", [](PackageStatement& s) { s.product += "\nserial=9"; },
                SignatureVerdict::Malformed},
        FormRow{"UnknownVersion", [](PackageStatement& s) { s.version = "3"; }, SignatureVerdict::Malformed},
        // Without its version the section is of the first form, which signs no serial.
        FormRow{"VersionDroppedSerialKept", [](PackageStatement& s) { s.version.clear(); },
                SignatureVerdict::Malformed}),
    [](const ::testing::TestParamInfo<FormRow>& info) { return std::string(info.param.name); });

// What the installer asks beyond the signature: the form, the product, how far ahead the expiry
// lies and the release serial against the minimum (the build's floor or the highest verified).
struct RuleRow {
    const char* name;
    int version;
    const char* product; // second form only
    std::int64_t serial; // second form only
    std::int64_t expiresIn;
    StatementRules rules;
    SignatureVerdict verdict;
};

void PrintTo(const RuleRow& row, std::ostream* os) {
    *os << row.name;
}

class StatementRule : public ::testing::TestWithParam<RuleRow> {};

TEST_P(StatementRule, DecidesTheVerdict) {
    const RuleRow& row = GetParam();
    KeyPair publisher;
    const QByteArray package = "package bytes";
    const publish::PackageDigests digests = DigestsOf(package);
    const std::int64_t now = NowUnixSeconds();
    StatementTerms terms;
    terms.version = row.version;
    terms.product = row.product;
    terms.serial = row.serial;
    terms.sha256Hex = digests.sha256.toStdString();
    terms.size = digests.size;
    terms.expires = now + row.expiresIn;
    PackageSha256 sha256;
    sha256.update(package.constData(), static_cast<std::size_t>(package.size()));
    EXPECT_EQ(CheckStatement(SignTerms(terms, *publisher.secret), {publisher.publicKey}, now, sha256.finish(),
                             row.rules),
              row.verdict);
}

constexpr std::int64_t kDay = 86400;

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementRule,
    ::testing::Values(
        RuleRow{"SerialAtTheMinimum", 2, "heyu", 500, kDay, {false, 500}, SignatureVerdict::Valid},
        RuleRow{"SerialBelowTheMinimum", 2, "heyu", 499, kDay, {false, 500}, SignatureVerdict::OlderRelease},
        RuleRow{"OtherProduct", 2, "heyu-beta", 500, kDay, {false, 0}, SignatureVerdict::OtherProduct},
        RuleRow{"ExpiryFortyFiveDaysAhead", 2, "heyu", 1, 45 * kDay, {false, 0}, SignatureVerdict::Valid},
        RuleRow{
            "ExpiryASecondFurther", 2, "heyu", 1, 45 * kDay + 1, {false, 0}, SignatureVerdict::ExpiryTooFar},
        RuleRow{"ExpiryInTheFarFuture",
                2,
                "heyu",
                1,
                4000000000000000000,
                {false, 0},
                SignatureVerdict::ExpiryTooFar},
        RuleRow{"FirstFormWhereAccepted", 1, "", 0, kDay, {true, 0}, SignatureVerdict::Valid},
        RuleRow{"FirstFormWhereNotAccepted", 1, "", 0, kDay, {false, 0}, SignatureVerdict::FirstForm},
        // The first form counts as serial 0: any floor above it refuses it.
        RuleRow{"FirstFormAboveAFloor", 1, "", 0, kDay, {true, 1}, SignatureVerdict::OlderRelease}),
    [](const ::testing::TestParamInfo<RuleRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
