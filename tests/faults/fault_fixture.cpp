#include "fault_fixture.h"

#include "private_mounts.h"

#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>

#include <sys/stat.h>
#include <unistd.h>

namespace heyu::test {

TreeListing ListTree(const QString& root) {
    TreeListing listing;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(ToNativePath(path).constData(), &st) != 0)
            continue;
        QString what;
        if (S_ISDIR(st.st_mode)) {
            // A folder's own time changes with its entries, which are listed themselves.
            what = QStringLiteral("dir %1").arg(st.st_mode & 07777, 0, 8);
        } else if (S_ISLNK(st.st_mode)) {
            what = QStringLiteral("link -> ") + QFile::symLinkTarget(path);
        } else {
            what = QStringLiteral("file %1 bytes, mode %2, modified %3.%4")
                       .arg(st.st_size)
                       .arg(st.st_mode & 07777, 0, 8)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec);
        }
        listing[base.relativeFilePath(path)] = what;
    }
    return listing;
}

FaultRunFixture::FaultRunFixture() = default;
FaultRunFixture::~FaultRunFixture() = default;

void FaultRunFixture::SetUp() {
    ASSERT_NO_FATAL_FAILURE(InstallRunFixture::SetUp());
    for (const char* sub : {"home/data", "home/cache", "home/config", "cwd"})
        ASSERT_TRUE(QDir().mkpath(path(QString::fromLatin1(sub))));
    ASSERT_TRUE(test::MakePrivateFolder(path("home/run")));
    m_homeEnv = std::make_unique<ScopedEnv>("HOME", path("home"));
    m_dataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", path("home/data"));
    m_cacheEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", path("home/cache"));
    m_configEnv = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", path("home/config"));
    m_runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", path("home/run"));
    // A relative path anywhere in the run would land here, where the listing sees it.
    m_oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("cwd")));
}

void FaultRunFixture::TearDown() {
    QDir::setCurrent(m_oldCwd);
    m_servers.clear();
    m_mounts.reset(); // before the test root is removed
    for (const QString& dir : m_chmodded)
        ::chmod(ToNativePath(dir).constData(), 0755);
    m_runtimeEnv.reset();
    m_configEnv.reset();
    m_cacheEnv.reset();
    m_dataEnv.reset();
    m_homeEnv.reset();
    InstallRunFixture::TearDown();
}

void FaultRunFixture::snapshot() {
    m_before = ListTree(m_dir.path());
}

QStringList FaultRunFixture::changedOutside(const QString& installFolder) const {
    const TreeListing after = ListTree(m_dir.path());
    const QString install = QDir::cleanPath(QDir(m_dir.path()).relativeFilePath(installFolder));
    // The servers' own files, and the uninstall entry that the sample setup program writes into
    // the registry file: none of them is the installer's doing.
    const QStringList allowed{install,
                              QStringLiteral("tmp"),
                              QStringLiteral("http.log"),
                              QStringLiteral("ftp"),
                              QStringLiteral("www"),
                              QStringLiteral("xdg/heyu"),
                              QStringLiteral("home/cache/heyu-setup"),
                              QStringLiteral("nginx"),
                              QStringLiteral("tally")};
    const auto isAllowed = [&](const QString& rel) {
        for (const QString& a : allowed)
            if (rel == a || rel.startsWith(a + u'/'))
                return true;
        // The missing parents of the install folder are made with it.
        return install.startsWith(rel + u'/') && after.count(rel) && after.at(rel).startsWith(u"dir");
    };

    QStringList changed;
    auto a = m_before.cbegin();
    auto b = after.cbegin();
    const auto note = [&](const QString& rel) {
        if (!isAllowed(rel))
            changed << rel;
    };
    while (a != m_before.cend() || b != after.cend()) {
        if (b == after.cend() || (a != m_before.cend() && a->first < b->first)) {
            note(a++->first); // vanished
        } else if (a == m_before.cend() || b->first < a->first) {
            note(b++->first); // appeared
        } else {
            if (a->second != b->second)
                note(a->first);
            ++a;
            ++b;
        }
    }
    return changed;
}

bool FaultRunFixture::makeReadOnly(const QString& dir) {
    if (::geteuid() == 0) {
        if (!m_mounts)
            m_mounts = std::make_unique<PrivateMounts>();
        return m_mounts->bindReadOnly(dir);
    }
    // Closed to others too: a temp folder others may enter would be passed over, not failed on.
    if (::chmod(ToNativePath(dir).constData(), 0500) != 0)
        return false;
    m_chmodded << dir;
    return true;
}

bool FaultRunFixture::mountSmallDisk(const QString& dir, const char* size) {
    if (!m_mounts)
        m_mounts = std::make_unique<PrivateMounts>();
    return m_mounts->mountTmpfs(dir, size);
}

std::vector<int> FaultRunFixture::reportTypes() const {
    std::vector<int> types;
    for (const LoggedRequest& r : reports())
        types.push_back(r.query.section(QStringLiteral("&type="), 1).toInt());
    return types;
}

ServerProcess& FaultRunFixture::startServer(const QString& script, const QStringList& args) {
    m_servers.push_back(std::make_unique<ServerProcess>(script, args));
    return *m_servers.back();
}

void FaultRunFixture::boundTransferWaits(int seconds) {
    Settings().downloadConnectTimeoutS = seconds;
    Settings().downloadStallTimeoutS = seconds;
}

QByteArray FaultRunFixture::paddedPackage(qint64 padding) const {
    return m_package + QByteArray(padding, '\0');
}

} // namespace heyu::test
