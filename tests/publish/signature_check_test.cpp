// The installer's signature check over a whole installation run: the [Sign] section travels from
// the manifest to the package check, and any failure is handled as a digest mismatch.
#include "install_run_fixture.h"

#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "publish/manifest_writer.h"
#include "publish/secret_key.h"

#include <QFile>

#include <functional>

namespace heyu {
namespace {

using test::InstallRunFixture;
using test::Md5Of;
using test::RunOutcome;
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

class SignatureCheckTest : public InstallRunFixture {
public:
    void TearDown() override {
        InstallRunFixture::TearDown(); // waits for the worker, which reads the keys
        PublisherKeys() = m_savedKeys;
    }

    // Serves a manifest for the mirror with `md5` and, when given, `sign`.
    void serve(const QString& md5, const std::optional<PackageStatement>& sign) {
        ASSERT_TRUE(WriteFile(path("ftp/Skin/dlheyu.txt"), publish::ManifestText({mirrorUrl()}, md5, sign)));
    }
    PackageStatement signPackage(const QByteArray& bytes, std::int64_t expires) const {
        return publish::SignPackage(DigestsOf(bytes), expires, *m_publisher.secret);
    }
    std::int64_t inAWeek() const { return NowUnixSeconds() + 7 * 86400; }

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
    PackageStatement sign = publish::SignPackage(digests, NowUnixSeconds() + 3600, *publisher.secret);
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
        FormRow{"Empty", [](PackageStatement& s) { s = PackageStatement{}; }, SignatureVerdict::Missing}),
    [](const ::testing::TestParamInfo<FormRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
