// Something planted under the manifest copy's name. The name is fresh and random (mkstemps,
// O_EXCL), so nothing can be waiting there beforehand; the only way in is to replace the file once
// the run has made it. The planter does that as soon as the manifest starts arriving: with a link
// to another manifest that lists a mirror of its own, or with a FIFO that nobody writes to.
#include "fault_fixture.h"

#include "install/report.h"
#include "platform/paths.h"

#include <gmock/gmock.h>

#include <QDir>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace heyu {
namespace {

using test::FaultRunFixture;
using test::Md5Of;
using ::testing::IsEmpty;

enum class Planted { Link, Fifo };

void PrintTo(Planted what, std::ostream* os) {
    *os << (what == Planted::Link ? "a link" : "a FIFO");
}

// Watches `dir`; the first time an "mdl" file there is written to, replaces it with a link to
// `target` or with a FIFO.
class Planter {
public:
    Planter(const QString& dir, Planted what, const QString& target)
        : m_dir(ToNativePath(dir)), m_what(what), m_target(ToNativePath(target)),
          m_fd(::inotify_init1(IN_CLOEXEC)) {
        m_ok = m_fd >= 0 && ::inotify_add_watch(m_fd, m_dir.constData(), IN_MODIFY) >= 0;
        if (m_ok)
            m_thread = std::thread([this] { watch(); });
    }
    ~Planter() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    QString planted() const {
        std::lock_guard lock(m_mutex);
        return m_planted;
    }

private:
    void watch() {
        alignas(inotify_event) char buffer[4096];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len == 0 || QByteArray(e->name).left(3) != "mdl" || !planted().isEmpty())
                    continue;
                const QByteArray name = m_dir + '/' + e->name;
                if (::unlink(name.constData()) == 0 &&
                    (m_what == Planted::Link ? ::symlink(m_target.constData(), name.constData())
                                             : ::mkfifo(name.constData(), 0600)) == 0) {
                    std::lock_guard lock(m_mutex);
                    m_planted = QString::fromUtf8(e->name);
                }
            }
        }
    }

    QByteArray m_dir;
    Planted m_what;
    QByteArray m_target;
    int m_fd;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QString m_planted;
    std::thread m_thread;
};

class PlantedManifestTest : public FaultRunFixture, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedManifestTest, ReplacedCopyIsNotReadAndTheBuiltInUrlServes) {
    // The manifest arrives slowly (a long comment before its entries, a throttled server), so the
    // link is in place well before the transfer ends and the copy is read.
    const QByteArray manifest = "; " + QByteArray(160 * 1024, 'x') +
                                "\r\n[DLurl]\r\n0=" + mirrorUrl().toUtf8() +
                                "\r\n[MD5]\r\nMd5=" + Md5Of(m_package).toUtf8() + "\r\n";
    ASSERT_TRUE(test::WriteFile(path("ftp/Skin/dlheyu.txt"), manifest));
    test::ServerProcess& ftp = startServer("ftp_server.py", {"--root", path("ftp"), "--rate", "65536"});
    ASSERT_TRUE(ftp.ok());
    Settings().manifestUrl = ftp.base("ftp") + "/Skin/dlheyu.txt";

    // What the link points at: a manifest of someone else's choosing.
    const QByteArray other = test::ReadFile(test::SampleSetupFailPath());
    servePackage("other/heyu_setup.exe", other);
    const QByteArray otherManifest = "[DLurl]\r\n0=" + m_http->base("http").toUtf8() +
                                     "/other/heyu_setup.exe\r\n[MD5]\r\nMd5=" + Md5Of(other).toUtf8() +
                                     "\r\n";
    ASSERT_TRUE(test::WriteFile(path("elsewhere/dlheyu.txt"), otherManifest));

    Planter planter(path("tmp"), GetParam(), path("elsewhere/dlheyu.txt"));
    ASSERT_TRUE(planter.ok());
    const QString folder = path("inst/app");
    snapshot();

    const test::RunOutcome out = run(folder);
    ASSERT_TRUE(out.finished);
    ASSERT_FALSE(planter.planted().isEmpty()) << "nothing was planted";
    struct stat st {};
    ASSERT_EQ(::lstat(ToNativePath(path("tmp/" + planter.planted())).constData(), &st), 0);
    EXPECT_TRUE(GetParam() == Planted::Link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));

    // The copy is no longer ours: the run falls back to the built-in URL, as with no manifest.
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(reportTypes(), std::vector<int>{REPORT_NO_MD5});
    ASSERT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].path, "/heyu_setup.exe");
    EXPECT_EQ(test::ReadFile(path("elsewhere/dlheyu.txt")), otherManifest);
    EXPECT_THAT(changedOutside(folder), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, PlantedManifestTest, ::testing::Values(Planted::Link, Planted::Fifo),
                         [](const ::testing::TestParamInfo<Planted>& info) {
                             return std::string(info.param == Planted::Link ? "Link" : "Fifo");
                         });

} // namespace
} // namespace heyu
