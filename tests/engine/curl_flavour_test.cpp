// libcurl as the user's system has it: Debian's OpenSSL flavour (libcurl.so.4), its GnuTLS flavour
// (libcurl-gnutls.so.4), or neither. The library is loaded once per process, so each row runs in a
// process of its own: which library is loaded, what the run log says, and whether a transfer from
// nginx over HTTPS goes through it or none is attempted.
#include "engine/curl_library.h"
#include "engine/downloader.h"
#include "engine/settings.h"
#include "loopback_peers.h"
#include "nginx_server.h"
#include "platform/run_log.h"
#include "test_certificates.h"
#include "test_env.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// gtest's own switch between fork and clone for a death test's child, not in its public headers.
GTEST_DECLARE_bool_(death_test_use_fork);

namespace heyu {
namespace {

using test::ReadFile;
using test::WriteFile;

struct FlavourCase {
    const char* name;
    std::optional<std::vector<std::string>> names; // nothing: the program's own list
    const char* loaded;                            // the file that serves; nullptr: none loads
    std::vector<const char*> logged;               // what the run log holds, each on a line
};

void PrintTo(const FlavourCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlFlavour : public ::testing::TestWithParam<FlavourCase> {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The row, in the process that runs it.
    void Run(const FlavourCase& c) {
        ASSERT_TRUE(m_dir.isValid());
        if (c.names) {
            ASSERT_TRUE(SetCurlLibraryNamesForTesting(*c.names));
        }
        test::ScopedEnv state("XDG_STATE_HOME", path("state"));
        test::ScopedEnv noProxy("no_proxy", "*");
        const QString log = OpenRunLog();
        ASSERT_FALSE(log.isEmpty());
        const CurlLibrary* curl = Curl();
        if (c.loaded)
            ASSERT_NO_FATAL_FAILURE(FetchOverHttps(c.loaded));
        else
            ASSERT_NO_FATAL_FAILURE(AttemptNoTransfer());
        CloseRunLog();
        EXPECT_EQ(curl != nullptr, c.loaded != nullptr);
        const QList<QByteArray> lines = ReadFile(log).split('\n');
        for (const char* expected : c.logged)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QByteArray& line) { return line.contains(expected); }))
                << "no line with \"" << expected << "\" in:\n"
                << ReadFile(log).toStdString();
    }

    // nginx over TLS, verified against a test authority: the flavour's own TLS stack does the work.
    void FetchOverHttps(const char* loaded) {
        const QByteArray maps = ReadFile("/proc/self/maps");
        EXPECT_TRUE(maps.contains(QByteArray("/") + loaded)) << loaded;
        for (const char* other : {"/libcurl.so.4", "/libcurl-gnutls.so.4"})
            if (QByteArray("/") + loaded != other) {
                EXPECT_FALSE(maps.contains(other)) << other;
            }

        test::TestCertificates certificates(path("tls"));
        ASSERT_TRUE(certificates.ok());
        ASSERT_TRUE(certificates.issue("server", QStringLiteral("IP:127.0.0.1")));
        const QByteArray payload(100000, 'h');
        ASSERT_TRUE(WriteFile(path("nginx/www/package.bin"), payload));
        test::NginxServer nginx(
            path("nginx"), QString(),
            test::NginxTls{certificates.certificate("server"), certificates.key("server")});
        ASSERT_TRUE(nginx.ok());
        ASSERT_TRUE(nginx.base().startsWith("https://"));
        Settings().caBundlePath = certificates.ca();

        CDownloader downloader;
        EXPECT_EQ(downloader.Download(nginx.base() + "/package.bin", path("package.bin"), WindowHandle{}), 1);
        EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::Complete);
        const QByteArray body = ReadFile(path("package.bin"));
        EXPECT_EQ(body.size(), payload.size());
        EXPECT_TRUE(body == payload);
    }

    void AttemptNoTransfer() {
        test::ConnectCounter peer;
        ASSERT_TRUE(peer.ok());
        CDownloader downloader;
        EXPECT_EQ(
            downloader.Download(peer.url("http", "/heyu_setup.exe"), path("package.bin"), WindowHandle{}), 1);
        EXPECT_EQ(downloader.GetTransferOutcome(), TransferOutcome::NotStarted);
        EXPECT_EQ(peer.connections(), 0);
    }

    QTemporaryDir m_dir;
};

// Runs the row and ends its process: exit status 1 when an assertion failed. gtest reports nothing
// from a death test's child, so the row's failures go to standard error, which the parent shows.
[[noreturn]] void RunAndExit(const std::function<void()>& row) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        row();
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) {
        if (results.GetTestPartResult(i).failed()) {
            failed = true;
            std::cerr << results.GetTestPartResult(i) << '\n';
        }
    }
    std::cerr.flush();
    ::_exit(failed ? 1 : 0);
}

TEST_P(CurlFlavour, LoadsInAProcessOfItsOwn) {
    // Re-executed rather than forked from this process, which may have loaded a library already;
    // fork, not clone, so that a sanitizer follows the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::GTEST_FLAG(death_test_use_fork) = true;
    EXPECT_EXIT(RunAndExit([this] { Run(GetParam()); }), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Curl, CurlFlavour,
    ::testing::Values(
        FlavourCase{"OpenSsl",
                    {{"libcurl.so.4"}},
                    "libcurl.so.4",
                    {"libcurl: libcurl.so.4 loaded, libcurl/", "OpenSSL/"}},
        FlavourCase{"GnuTls",
                    {{"libcurl-gnutls.so.4"}},
                    "libcurl-gnutls.so.4",
                    {"libcurl: libcurl-gnutls.so.4 loaded, libcurl/", "GnuTLS/"}},
        FlavourCase{"Missing",
                    {{"libheyu-no-curl.so.4"}},
                    nullptr,
                    {"libcurl: libheyu-no-curl.so.4 cannot be loaded: libheyu-no-curl.so.4: cannot open",
                     "libcurl: none could be loaded; nothing can be downloaded"}},
        FlavourCase{"LacksAnEntryPoint",
                    {{"libz.so.1"}},
                    nullptr,
                    {"libcurl: libz.so.1 lacks an entry point: ", "curl_global_init",
                     "libcurl: none could be loaded"}},
        FlavourCase{
            "FallsBackToGnuTls",
            {{"libheyu-no-curl.so.4", "libcurl-gnutls.so.4"}},
            "libcurl-gnutls.so.4",
            {"libcurl: libheyu-no-curl.so.4 cannot be loaded: ", "libcurl: libcurl-gnutls.so.4 loaded, "}},
        // The program's own order: OpenSSL's flavour first, where the system has both.
        FlavourCase{"ProgramsOwnOrder", std::nullopt, "libcurl.so.4", {"libcurl: libcurl.so.4 loaded, "}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
