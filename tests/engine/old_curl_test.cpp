// The downloader on a libcurl that does not know the protocol lists (tests/engine/curl_before_7_85.cpp,
// found first through this program's run path): a transfer whose restriction cannot be set is
// refused before any traffic, instead of running unrestricted.
#include "curl_before_7_85.h"
#include "engine/curl_library.h"
#include "engine/downloader.h"
#include "loopback_peers.h"
#include "platform/run_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace heyu {
namespace {

static_assert(test::kCurlOptProtocolsStr == CURLOPT_PROTOCOLS_STR);
static_assert(test::kCurlOptRedirProtocolsStr == CURLOPT_REDIR_PROTOCOLS_STR);
static_assert(test::kCurlUnknownOption == CURLE_UNKNOWN_OPTION);

using test::ReadFile;
using test::WriteFile;

class OldCurl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(Curl(), nullptr);
        // The stand-in is the library in use, or this test would prove nothing.
        ASSERT_TRUE(ReadFile("/proc/self/maps").contains("/curl_before_7_85/libcurl.so.4"));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(OldCurl, AFileUrlIsNotCopied) {
    ASSERT_TRUE(WriteFile(path("secret.txt"), "private\n"));
    CDownloader downloader;
    EXPECT_EQ(downloader.Download("file://" + path("secret.txt"), path("out.bin"), WindowHandle{}), 1);
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::NotStarted);
    EXPECT_EQ(QFileInfo(path("out.bin")).size(), 0);
}

TEST_F(OldCurl, NoConnectionIsMadeAndTheLogSaysWhy) {
    test::ScopedEnv state("XDG_STATE_HOME", path("state"));
    CloseRunLog();
    const QString log = OpenRunLog();
    ASSERT_FALSE(log.isEmpty());
    test::ConnectCounter peer;
    ASSERT_TRUE(peer.ok());
    CDownloader downloader;
    EXPECT_EQ(downloader.Download(peer.url("http", "/heyu_setup.exe"), path("out.bin"), WindowHandle{}), 1);
    CloseRunLog();
    EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::NotStarted);
    EXPECT_EQ(peer.connections(), 0);
    EXPECT_TRUE(ReadFile(log).contains(
        QStringLiteral("libcurl option %1 not set: ").arg(static_cast<int>(CURLOPT_PROTOCOLS_STR)).toUtf8() +
        "An unknown option was passed in to libcurl (libcurl 48); the transfer is refused"))
        << ReadFile(log).toStdString();
}

} // namespace
} // namespace heyu
