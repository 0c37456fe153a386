#include "engine/downloader.h"

#include "engine/settings.h"

#include "loopback_peers.h"
#include "message_recorder.h"
#include "nginx_server.h"
#include "server_process.h"
#include "test_certificates.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <signal.h>
#include <sys/resource.h>

namespace heyu {
namespace {

using test::MessageRecorder;
using test::ReadFile;
using test::ScopedEnv;
using test::WriteFile;

// Limits the size of files this process writes while it lives; a write past the limit fails with
// EFBIG instead of raising SIGXFSZ, which is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_ok = m_ok && ::sigaction(SIGXFSZ, &ignore, &m_oldAction) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    struct sigaction m_oldAction {};
    bool m_ok = false;
};

QByteArray Pattern(int n) {
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// A temp folder of its own, the HTTP and FTP test servers serving www/, and an out/ folder for
// the targets.
class DownloaderTest : public ::testing::Test {
public:
    static constexpr int kSize = 300000;

protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(test::MakePrivateFolder(path("tmp")) && QDir().mkpath(path("out")));
        m_tmp = std::make_unique<ScopedEnv>("TMPDIR", path("tmp"));
        m_payload = Pattern(kSize);
        ASSERT_TRUE(WriteFile(path("www/package.bin"), m_payload));
        m_http = test::StartHttpServer(path("www"), path("http.log"));
        ASSERT_TRUE(m_http->ok());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString http(const QString& target) const { return m_http->base("http") + target; }
    int requests() const { return ReadFile(path("http.log")).count('\n'); }

    // Downloads on this thread, then delivers the posted progress messages.
    int download(const QString& url, const QString& target, WindowHandle window) {
        CDownloader downloader;
        const int result = downloader.Download(url, target, window);
        test::PumpEvents(50);
        return result;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_noProxy = std::make_unique<ScopedEnv>("no_proxy", "*");
    std::unique_ptr<ScopedEnv> m_tmp;
    std::unique_ptr<test::ServerProcess> m_http;
    QByteArray m_payload;
};

TEST_F(DownloaderTest, FetchesTheBodyAndPostsTotalAndCount) {
    MessageRecorder window;
    CDownloader downloader;
    const QString url = http("/package.bin");
    const QString target = path("out/package.bin");
    ASSERT_EQ(downloader.Download(url, target, window.handle()), 1);
    EXPECT_EQ(ReadFile(target), m_payload);
    EXPECT_EQ(downloader.GetUrl(), url);
    EXPECT_EQ(downloader.GetFilePath(), target);
    EXPECT_EQ(downloader.GetNotifyWnd(), window.handle());
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::Complete);

    ASSERT_TRUE(test::WaitFor([&] { return !window.messages().empty(); }));
    test::PumpEvents(50);
    const auto messages = window.messages();
    LPARAM previous = 0;
    for (const auto& m : messages) {
        EXPECT_EQ(m.message, WM_DOWNLOAD_PROGRESS);
        EXPECT_EQ(m.wParam, WPARAM{kSize});
        EXPECT_GE(m.lParam, previous);
        EXPECT_LE(m.lParam, LPARAM{kSize});
        previous = m.lParam;
    }
    EXPECT_EQ(messages.back().lParam, LPARAM{kSize});
}

TEST_F(DownloaderTest, FtpTransferReportsItsSize) {
    auto ftp = test::StartFtpServer(path("www"));
    ASSERT_TRUE(ftp->ok());
    MessageRecorder window;
    const QString target = path("out/ftp.bin");
    ASSERT_EQ(download(ftp->base("ftp") + "/package.bin", target, window.handle()), 1);
    EXPECT_EQ(ReadFile(target), m_payload);
    const auto messages = window.messagesOf(WM_DOWNLOAD_PROGRESS);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().wParam, WPARAM{kSize});
    EXPECT_EQ(messages.back().lParam, LPARAM{kSize});
}

// Whatever the server answers lands in the file: error pages and redirect bodies alike, and a
// redirect is not followed. The outcome tells a good answer from the others.
struct BodyCase {
    const char* target;
    QByteArray body;
    int requests; // requests the server sees
    TransferOutcome outcome = TransferOutcome::ErrorStatus;
};
std::ostream& operator<<(std::ostream& os, const BodyCase& c) {
    return os << c.target;
}

class BodyLandsInFile : public DownloaderTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyLandsInFile, ReturnsOneWithTheAnswerAsSent) {
    const BodyCase& c = GetParam();
    const QString target = path("out/answer");
    CDownloader downloader;
    EXPECT_EQ(downloader.Download(http(c.target), target, WindowHandle{}), 1);
    EXPECT_EQ(ReadFile(target), c.body);
    EXPECT_EQ(requests(), c.requests);
    EXPECT_EQ(downloader.GetTransferOutcome(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Downloader, BodyLandsInFile,
    ::testing::Values(BodyCase{"/missing.bin", "<html><body>404 not found</body></html>", 1},
                      BodyCase{"/_status/500", "status 500 body", 1},
                      BodyCase{"/_redirect", "redirect body", 1},
                      BodyCase{"/_status/200", "status 200 body", 1, TransferOutcome::Complete}));

// Only HTTP, HTTPS and FTP: any other scheme a manifest names is refused before any traffic, and its
// target is left empty. Network schemes point at a listener that counts connects; file:// at a
// file with content.
struct SchemeCase {
    const char* name;
    const char* scheme; // "file" names the local file instead of the listener
};
std::ostream& operator<<(std::ostream& os, const SchemeCase& c) {
    return os << c.name;
}

class OtherSchemeRefused : public DownloaderTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(OtherSchemeRefused, LeavesAnEmptyFileWithoutTraffic) {
    const SchemeCase& c = GetParam();
    test::ConnectCounter listener;
    ASSERT_TRUE(listener.ok());
    const QString source = path("www/package.bin");
    const QString url = QString::fromLatin1(c.scheme) == "file"
                            ? QStringLiteral("file://") + source
                            : listener.url(QString::fromLatin1(c.scheme), "/package.bin");
    const QString target = path("out/refused.bin");
    ASSERT_TRUE(WriteFile(target, "old content"));
    MessageRecorder window;

    CDownloader downloader;
    EXPECT_EQ(downloader.Download(url, target, window.handle()), 1);
    test::PumpEvents(50);
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::NotStarted);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(ReadFile(source), m_payload);
}

INSTANTIATE_TEST_SUITE_P(Downloader, OtherSchemeRefused,
                         ::testing::Values(SchemeCase{"File", "file"}, SchemeCase{"Scp", "scp"},
                                           SchemeCase{"Sftp", "sftp"}, SchemeCase{"Smb", "smb"},
                                           SchemeCase{"Dict", "dict"}, SchemeCase{"Gopher", "gopher"},
                                           SchemeCase{"Ldap", "ldap"}, SchemeCase{"Telnet", "telnet"},
                                           SchemeCase{"Imap", "imap"}, SchemeCase{"Smtp", "smtp"},
                                           SchemeCase{"Rtsp", "rtsp"}, SchemeCase{"Mqtt", "mqtt"},
                                           SchemeCase{"Ftps", "ftps"}),
                         [](const auto& info) { return std::string(info.param.name); });

// HTTPS from nginx on loopback, whose certificate comes from an authority of the test's own. The
// peer is verified whatever the case: against the system's store unless the test's authority is
// named as the bundle. A certificate that does not verify fails the transfer before any byte of the
// body lands in the file.
struct HttpsCase {
    const char* name;
    const char* subjectAltName; // of the server's certificate
    bool trustTestAuthority;    // the test's authority as the bundle; else the system's store
    const char* target;
    TransferOutcome outcome;
    enum Body { Payload, ErrorPage, Empty } body;
};
std::ostream& operator<<(std::ostream& os, const HttpsCase& c) {
    return os << c.name;
}

class HttpsDownload : public DownloaderTest, public ::testing::WithParamInterface<HttpsCase> {
protected:
    void TearDown() override { Settings() = m_saved; }
    const ServerSettings m_saved = Settings();
};

TEST_P(HttpsDownload, VerifiesThePeerAgainstTheBundle) {
    const HttpsCase& c = GetParam();
    test::TestCertificates certificates(path("tls"));
    ASSERT_TRUE(certificates.ok());
    ASSERT_TRUE(certificates.issue("server", QString::fromLatin1(c.subjectAltName)));
    ASSERT_TRUE(WriteFile(path("nginx/www/package.bin"), m_payload));
    test::NginxServer nginx(path("nginx"), QString(),
                            test::NginxTls{certificates.certificate("server"), certificates.key("server")});
    ASSERT_TRUE(nginx.ok());
    ASSERT_TRUE(nginx.base().startsWith("https://"));
    Settings().caBundlePath = c.trustTestAuthority ? certificates.ca() : QString();

    const QString target = path("out/https.bin");
    ASSERT_TRUE(WriteFile(target, "old content"));
    MessageRecorder window;
    CDownloader downloader;
    EXPECT_EQ(downloader.Download(nginx.base() + c.target, target, window.handle()), 1);
    test::PumpEvents(50);
    EXPECT_EQ(downloader.GetTransferOutcome(), c.outcome);
    const QByteArray body = ReadFile(target);
    const auto progress = window.messagesOf(WM_DOWNLOAD_PROGRESS);
    switch (c.body) {
    case HttpsCase::Payload:
        EXPECT_EQ(body, m_payload);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().wParam, WPARAM{kSize});
        EXPECT_EQ(progress.back().lParam, LPARAM{kSize});
        break;
    case HttpsCase::ErrorPage:
        EXPECT_TRUE(body.contains("404 Not Found")) << body.toStdString();
        break;
    case HttpsCase::Empty:
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_TRUE(body.isEmpty()) << body.size() << " bytes";
        EXPECT_TRUE(progress.empty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Downloader, HttpsDownload,
    ::testing::Values(HttpsCase{"TrustedAuthority", "IP:127.0.0.1", true, "/package.bin",
                                TransferOutcome::Complete, HttpsCase::Payload},
                      HttpsCase{"TrustedAuthorityMissingFile", "IP:127.0.0.1", true, "/missing.bin",
                                TransferOutcome::ErrorStatus, HttpsCase::ErrorPage},
                      HttpsCase{"SystemStoreOnly", "IP:127.0.0.1", false, "/package.bin",
                                TransferOutcome::Failed, HttpsCase::Empty},
                      HttpsCase{"CertificateForAnotherName", "DNS:mirror.example", true, "/package.bin",
                                TransferOutcome::Failed, HttpsCase::Empty},
                      HttpsCase{"CertificateForAnotherAddress", "IP:127.0.0.2", true, "/package.bin",
                                TransferOutcome::Failed, HttpsCase::Empty}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, NoSizeMeansNoProgressMessages) {
    MessageRecorder window;
    const QString target = path("out/nolength.bin");
    ASSERT_EQ(download(http("/package.bin?nolength=1"), target, window.handle()), 1);
    EXPECT_EQ(ReadFile(target), m_payload);
    EXPECT_TRUE(window.messages().empty());
}

// No window, or one that is gone: the transfer runs in full and nothing is posted anywhere.
TEST_F(DownloaderTest, NullOrDeadWindowGetsNoMessages) {
    MessageRecorder bystander;
    WindowHandle dead{};
    {
        MessageRecorder gone;
        dead = gone.handle();
    }
    for (WindowHandle window : {WindowHandle{}, dead}) {
        const QString target = path("out/quiet.bin");
        EXPECT_EQ(download(http("/package.bin"), target, window), 1);
        EXPECT_EQ(ReadFile(target), m_payload);
    }
    EXPECT_TRUE(bystander.messages().empty());
}

TEST_F(DownloaderTest, CutTransferLeavesThePartialFile) {
    MessageRecorder window;
    const QString target = path("out/cut.bin");
    CDownloader downloader;
    EXPECT_EQ(downloader.Download(http("/package.bin?cut=100000"), target, window.handle()), 1);
    test::PumpEvents(50);
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::Failed);
    EXPECT_EQ(ReadFile(target), m_payload.left(100000));
    const auto messages = window.messagesOf(WM_DOWNLOAD_PROGRESS);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().wParam, WPARAM{kSize}); // the announced total
    EXPECT_LE(messages.back().lParam, LPARAM{100000});
}

// Writes past a file-size limit fail (EFBIG) like writes to a full disk. The first failed block
// ends the transfer: the file is a clean prefix of the body, and libcurl reads no further than the
// block it could not write.
TEST_F(DownloaderTest, FailedWriteStopsTheTransferAndLeavesAPrefix) {
    constexpr rlim_t kLimit = 100000;
    MessageRecorder window;
    const QString target = path("out/limited.bin");
    CDownloader downloader;
    int result = 0;
    {
        FileSizeLimit limit(kLimit);
        ASSERT_TRUE(limit.ok());
        result = downloader.Download(http("/package.bin"), target, window.handle());
    }
    test::PumpEvents(50);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::Failed);
    const QByteArray got = ReadFile(target);
    EXPECT_LE(got.size(), qsizetype{kLimit});
    EXPECT_EQ(got, m_payload.left(got.size()));
    const auto messages = window.messagesOf(WM_DOWNLOAD_PROGRESS);
    ASSERT_FALSE(messages.empty());
    EXPECT_LT(messages.back().lParam, LPARAM{kSize});
}

// A size limit writes at most that many bytes of the body; a longer body ends the transfer as
// failed with the file holding its first bytes, over HTTP and FTP alike.
struct SizeLimitCase {
    const char* name;
    bool ftp;
    qint64 limit;
    qint64 written;
    TransferOutcome outcome;
};
std::ostream& operator<<(std::ostream& os, const SizeLimitCase& c) {
    return os << c.name;
}

class SizeLimit : public DownloaderTest, public ::testing::WithParamInterface<SizeLimitCase> {};

TEST_P(SizeLimit, WritesNoMoreThanTheLimit) {
    const SizeLimitCase& c = GetParam();
    std::unique_ptr<test::ServerProcess> ftp;
    QString url = http("/package.bin");
    if (c.ftp) {
        ftp = test::StartFtpServer(path("www"));
        ASSERT_TRUE(ftp->ok());
        url = ftp->base("ftp") + "/package.bin";
    }
    const QString target = path("out/limited.bin");
    CDownloader downloader;
    downloader.SetSizeLimit(c.limit);
    EXPECT_EQ(downloader.Download(url, target, WindowHandle{}), 1);
    EXPECT_EQ(downloader.GetTransferOutcome(), c.outcome);
    EXPECT_EQ(ReadFile(target), m_payload.left(c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Downloader, SizeLimit,
    ::testing::Values(SizeLimitCase{"None", false, 0, DownloaderTest::kSize, TransferOutcome::Complete},
                      SizeLimitCase{"TheBodysSize", false, DownloaderTest::kSize, DownloaderTest::kSize,
                                    TransferOutcome::Complete},
                      SizeLimitCase{"OneByteShort", false, DownloaderTest::kSize - 1,
                                    DownloaderTest::kSize - 1, TransferOutcome::Failed},
                      SizeLimitCase{"OneByte", false, 1, 1, TransferOutcome::Failed},
                      SizeLimitCase{"OverFtp", true, 70000, 70000, TransferOutcome::Failed},
                      SizeLimitCase{"OverFtpTheBodysSize", true, DownloaderTest::kSize, DownloaderTest::kSize,
                                    TransferOutcome::Complete}),
    [](const auto& info) { return std::string(info.param.name); });

// A package of 5 GiB (a sparse file) cut off after 1 MiB: every message carries the whole
// announced size, not its low 32 bits.
TEST_F(DownloaderTest, ProgressCarriesSizesBeyondThirtyTwoBits) {
    constexpr qint64 kTotal = qint64{5} << 30;
    constexpr qint64 kCut = 1 << 20;
    QFile big(path("www/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kTotal));
    big.close();
    MessageRecorder window;
    const QString target = path("out/big.bin");
    EXPECT_EQ(download(http(QStringLiteral("/big.bin?cut=%1").arg(kCut)), target, window.handle()), 1);
    EXPECT_EQ(QFileInfo(target).size(), kCut);
    const auto messages = window.messagesOf(WM_DOWNLOAD_PROGRESS);
    ASSERT_FALSE(messages.empty());
    for (const auto& m : messages) {
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(kTotal));
        EXPECT_LE(m.lParam, LPARAM{kCut});
    }
    EXPECT_EQ(messages.back().lParam, LPARAM{kCut});
}

TEST_F(DownloaderTest, ExistingTargetIsTruncatedEvenWhenTheTransferFails) {
    const QString target = path("out/old.bin");
    ASSERT_TRUE(WriteFile(target, QByteArray(5000, 'x')));
    test::RefusingPort refusing;
    ASSERT_GT(refusing.port(), 0);
    CDownloader downloader;
    EXPECT_EQ(downloader.Download(refusing.url("http", "package.bin"), target, WindowHandle{}), 1);
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::Failed);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(target).size(), 0);

    ASSERT_TRUE(WriteFile(target, QByteArray(500000, 'x')));
    EXPECT_EQ(download(http("/_status/404"), target, WindowHandle{}), 1);
    EXPECT_EQ(ReadFile(target), "status 404 body");
}

TEST_F(DownloaderTest, NullArguments) {
    const QString url = http("/package.bin");
    const QString target = path("out/null.bin");
    CDownloader downloader;
    EXPECT_EQ(downloader.Download(QString(), QString(), WindowHandle{}), 0);

    // A target but no URL: the file is created (or truncated) and left empty.
    ASSERT_TRUE(WriteFile(target, "old"));
    EXPECT_EQ(downloader.Download(QString(), target, WindowHandle{}), 1);
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::NotStarted);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_EQ(downloader.GetUrl(), QString());
    EXPECT_EQ(downloader.GetFilePath(), target);

    // A URL but no target: nothing can be created, so nothing is fetched.
    EXPECT_EQ(downloader.Download(url, QString(), WindowHandle{}), 0);
    EXPECT_EQ(downloader.GetUrl(), url);
    EXPECT_EQ(downloader.GetFilePath(), QString());
    EXPECT_EQ(requests(), 0);
}

TEST_F(DownloaderTest, UncreatableTargetReturnsZeroWithoutTraffic) {
    const QString url = http("/package.bin");
    for (const QString& target : {path("out/no/such/folder/file.bin"), QString(), path("out")})
        EXPECT_EQ(download(url, target, WindowHandle{}), 0) << target.toStdString();
    EXPECT_EQ(requests(), 0);
}

// In the private temporary folder a planted link is never followed: the file it points to keeps
// its content.
TEST_F(DownloaderTest, LinkInTheTempFolderIsNotFollowed) {
    const QString victim = path("victim.txt");
    ASSERT_TRUE(WriteFile(victim, "precious"));
    const QString link = path("tmp/mdlplant.tmp");
    ASSERT_TRUE(QFile::link(victim, link));
    EXPECT_EQ(download(http("/package.bin"), link, WindowHandle{}), 0);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(requests(), 0);
}

} // namespace
} // namespace heyu
