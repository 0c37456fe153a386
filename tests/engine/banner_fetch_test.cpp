// The banner's fetches against real servers on loopback: nginx for pages, pictures and a redirect
// loop, the test server for a page without end and a server that never answers. Whatever a server
// sends, a fetch ends within the banner's bytes, requests and time.
#include "engine/banner_fetch.h"

#include "nginx_server.h"
#include "server_process.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace heyu {
namespace {

using test::ReadFile;
using test::WriteFile;

class BannerFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(WriteFile(m_work.filePath(QStringLiteral("www/page.html")), "<p>banner</p>"));
        ASSERT_TRUE(WriteFile(m_work.filePath(QStringLiteral("www/big.bin")), QByteArray(3000, 'b')));
        m_nginx = std::make_unique<test::NginxServer>(
            m_work.path(), QStringLiteral("location = /loop { return 302 /loop; }\n"
                                          "location = /to-page { return 302 /page.html; }\n"
                                          "location = /to-ftp { return 302 ftp://127.0.0.1:9/x; }\n"));
        ASSERT_TRUE(m_nginx->ok());
    }

    QString Url(const char* path) const { return m_nginx->base() + QLatin1String(path); }

    // The requests nginx answered; it logs each a moment after the answer has gone out, so this
    // waits until at least `expected` are logged (or a few seconds have passed).
    int Requests(int expected = 0) const {
        auto logged = [this] {
            return int(ReadFile(m_work.filePath(QStringLiteral("logs/access.log"))).count('\n'));
        };
        test::WaitFor([&] { return logged() >= expected; }, 5000);
        return logged();
    }

    QTemporaryDir m_work;
    std::unique_ptr<test::NginxServer> m_nginx;
};

TEST_F(BannerFetchTest, AWholeAnswerComesWithTheAddressItCameFrom) {
    BannerFetcher fetcher;
    const auto page = fetcher.Fetch(Url("/to-page"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, QByteArray("<p>banner</p>"));
    EXPECT_EQ(page->url, Url("/page.html"));
    EXPECT_EQ(fetcher.bytesLeft(), (qint64{2} << 20) - 13);
    EXPECT_EQ(fetcher.requestsLeft(), 15);
}

struct RefusedCase {
    const char* name;
    const char* path; // on nginx; or a whole URL when it has a scheme
    int requestsSeen; // by nginx
};

class BannerFetchRefusedTest : public BannerFetchTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BannerFetchRefusedTest, GivesNothing) {
    const RefusedCase& c = GetParam();
    BannerFetcher fetcher;
    const QString url =
        QString::fromLatin1(c.path).contains(u':') ? QString::fromLatin1(c.path) : Url(c.path);
    EXPECT_FALSE(fetcher.Fetch(url));
    EXPECT_EQ(Requests(c.requestsSeen), c.requestsSeen);
}

INSTANTIATE_TEST_SUITE_P(Answers, BannerFetchRefusedTest,
                         ::testing::Values(RefusedCase{"Missing", "/none.html", 1},
                                           // Followed five times, then given up.
                                           RefusedCase{"RedirectLoop", "/loop", 6},
                                           RefusedCase{"RedirectToAnotherScheme", "/to-ftp", 1},
                                           RefusedCase{"FileScheme", "file:///etc/passwd", 0},
                                           RefusedCase{"FtpScheme", "ftp://127.0.0.1:9/banner.html", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BannerFetchTest, TheBytesOfEveryFetchComeFromOneBudget) {
    BannerLimits limits;
    limits.totalBytes = 5000;
    BannerFetcher fetcher(limits);
    ASSERT_TRUE(fetcher.Fetch(Url("/big.bin")));
    EXPECT_EQ(fetcher.bytesLeft(), 2000);
    // 3000 more bytes do not fit what is left: announced by their length, refused unsent.
    EXPECT_FALSE(fetcher.Fetch(Url("/big.bin")));
    EXPECT_TRUE(fetcher.Fetch(Url("/page.html")));
}

TEST_F(BannerFetchTest, NoRequestGoesOutOnceTheRequestsAreSpent) {
    BannerLimits limits;
    limits.resources = 3;
    BannerFetcher fetcher(limits);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fetcher.Fetch(Url("/page.html")));
    EXPECT_FALSE(fetcher.Fetch(Url("/page.html")));
    EXPECT_EQ(Requests(3), 3);
}

TEST(BannerFetchHostile, APageWithoutEndStopsAtTheBudget) {
    QTemporaryDir root;
    auto server = test::StartHttpServer(root.path(), QString());
    ASSERT_TRUE(server && server->ok());
    BannerFetcher fetcher; // the real limits: 2 MiB
    EXPECT_FALSE(fetcher.Fetch(server->base(QStringLiteral("http")) + QStringLiteral("/_endless")));
    EXPECT_LE(fetcher.bytesLeft(), 0);
    // The budget is spent: nothing more is fetched.
    EXPECT_FALSE(fetcher.Fetch(server->base(QStringLiteral("http")) + QStringLiteral("/_status/200")));
}

TEST(BannerFetchHostile, AServerThatNeverAnswersEndsWithTheTimeAndSpendsIt) {
    QTemporaryDir root;
    auto server = test::StartHttpServer(root.path(), QString(), {QStringLiteral("--hang")});
    ASSERT_TRUE(server && server->ok());
    BannerLimits limits;
    limits.totalTime = std::chrono::milliseconds(500);
    BannerFetcher fetcher(limits);
    EXPECT_FALSE(fetcher.Fetch(server->base(QStringLiteral("http")) + QStringLiteral("/page.html")));
    // Time is spent for every later fetch too: it fails without asking.
    EXPECT_FALSE(fetcher.Fetch(server->base(QStringLiteral("http")) + QStringLiteral("/page.html")));
    EXPECT_EQ(fetcher.requestsLeft(), 15);
}

TEST(BannerFetchHostile, ACancelledFetchEndsAtOnce) {
    QTemporaryDir root;
    auto server = test::StartHttpServer(root.path(), QString(), {QStringLiteral("--hang")});
    ASSERT_TRUE(server && server->ok());
    std::atomic<bool> cancelled{true};
    BannerFetcher fetcher(BannerLimits{}, &cancelled);
    EXPECT_FALSE(fetcher.Fetch(server->base(QStringLiteral("http")) + QStringLiteral("/page.html")));
    EXPECT_EQ(fetcher.requestsLeft(), 16);
}

} // namespace
} // namespace heyu
