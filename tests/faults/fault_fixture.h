// Fault-injection runs: a whole headless installation run (InstallRunFixture) inside a test root
// that also holds HOME, the XDG folders, TMPDIR and the working directory, so that every write a
// run makes lands where a listing of the root sees it. changedOutside() names what a run wrote
// anywhere but the install folder and the private temp folder.
#pragma once

#include "install_run_fixture.h"

#include <QStringList>

#include <map>
#include <memory>

namespace heyu::test {

// A folder tree: relative path -> type, size, modification time, mode and link target.
using TreeListing = std::map<QString, QString>;
TreeListing ListTree(const QString& root);

class PrivateMounts;

class FaultRunFixture : public InstallRunFixture {
public:
    FaultRunFixture();
    ~FaultRunFixture() override;

    void SetUp() override;
    void TearDown() override;

    // Takes the listing that changedOutside() compares with; call it just before the run.
    void snapshot();
    // What appeared, vanished or changed below the test root since snapshot(), outside
    // `installFolder`, the private temp folder, the servers' own files and the setup program's
    // uninstall entry.
    QStringList changedOutside(const QString& installFolder) const;

    // Makes `dir` read-only for this process: a read-only bind mount in a private mount namespace
    // when running as root (root ignores permission bits), else mode 0555. False when neither can
    // be had; the test then skips.
    bool makeReadOnly(const QString& dir);
    // Mounts a tmpfs of `size` (mount's syntax, e.g. "1m") on `dir`; needs root. False when no
    // mount can be made.
    bool mountSmallDisk(const QString& dir, const char* size);

    // A package that is the sample setup program with `padding` zero bytes appended.
    QByteArray paddedPackage(qint64 padding) const;

    // The types of the reports the statistics server received, in order.
    std::vector<int> reportTypes() const;

    // Starts one more test server that lives as long as the test.
    ServerProcess& startServer(const QString& script, const QStringList& args);
    // Bounds every wait of a transfer to `seconds`: the connect phase (for FTP, up to the
    // server's greeting) and any stretch in which nothing arrives.
    static void boundTransferWaits(int seconds);

private:
    std::unique_ptr<ScopedEnv> m_homeEnv;
    std::unique_ptr<ScopedEnv> m_dataEnv;
    std::unique_ptr<ScopedEnv> m_cacheEnv;
    std::unique_ptr<ScopedEnv> m_configEnv;
    std::unique_ptr<ScopedEnv> m_runtimeEnv;
    QString m_oldCwd;
    QStringList m_chmodded; // folders given mode 0555, restored afterwards
    std::unique_ptr<PrivateMounts> m_mounts;
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
    TreeListing m_before;
};

} // namespace heyu::test
