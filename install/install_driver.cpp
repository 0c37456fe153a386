#include "install/install_driver.h"

#include "engine/curl_library.h"
#include "engine/mirror.h"
#include "install/created_folders.h"
#include "install/install_status.h"
#include "install/package_cache.h"
#include "install/package_delivery.h"
#include "install/page_messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_log.h"
#include "platform/run_outcome.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace heyu {

namespace {

const char* CauseName(FailureCause cause) {
    switch (cause) {
    case FailureCause::Folder:
        return "the installation folder cannot be made or used";
    case FailureCause::Network:
        return "no server delivered the package";
    case FailureCause::PackageCheck:
        return "the package failed its check";
    case FailureCause::DiskFull:
        return "not enough free disk space";
    case FailureCause::SetupProgram:
        return "the setup program failed";
    case FailureCause::NoCurl:
        return "no libcurl on this system";
    case FailureCause::Unspecified:
        break;
    }
    return "cause unknown";
}

void SendState(const InstallJob& job, InstallState state, FailureCause cause = FailureCause::Unspecified) {
    const int value = static_cast<int>(state);
    RunLog(QStringLiteral("WM_INSTALL_STATE %1 sent").arg(value));
    // The run's verdict in plain words; the program's last log line repeats it.
    QString outcome;
    if (state == InstallState::Succeeded)
        outcome = QStringLiteral("installed");
    else if (state == InstallState::Failed)
        outcome = QStringLiteral("failed, %1").arg(QString::fromUtf8(CauseName(cause)));
    if (!outcome.isEmpty()) {
        NoteRunOutcome(outcome);
        RunLog(QStringLiteral("outcome: ") + outcome);
    }
    SendInstallState(job.m_hWnd, state, cause);
}

// The folder as the file system will see it: UTF-8 without loss. Lone surrogates would be
// replaced and an embedded NUL would cut the path short, so either would create another folder
// than the one the user chose; such a folder counts as one that cannot be converted.
bool ConvertsToNativePath(const QString& folder) {
    if (folder.contains(QChar(u'\0')))
        return false;
    return QString::fromUtf8(ToNativePath(folder)) == folder;
}

// The steps of one run. `finished` turns true once the final state has been sent.
bool RunSteps(InstallJob& job, bool& finished) {
    CreatedFolders created;
    const auto fail = [&](FailureCause cause) {
        // A folder this run made holds nothing of the product when the run fails before the setup
        // program has put anything there (the package lives in the cache folder): it goes.
        if (created.madeTheFolder())
            created.RemoveEmpty();
        finished = true;
        SendState(job, InstallState::Failed, cause);
        return false;
    };

    // An empty folder would become "/" once the separator is added: the root folder is never a
    // folder the user chose, so the run ends as if the folder could not be made.
    if (job.m_strInstallDir.isEmpty())
        return fail(FailureCause::Folder);
    if (!job.m_strInstallDir.endsWith(u'/'))
        job.m_strInstallDir += u'/';
    RunLog(QStringLiteral("stage folder: ") + job.m_strInstallDir);
    if (!ConvertsToNativePath(job.m_strInstallDir))
        return fail(FailureCause::Folder);
    created = CreatedFolders::Missing(job.m_strInstallDir);
    if (!MakeSureDirectoryPathExists(job.m_strInstallDir))
        return fail(FailureCause::Folder);

    // The package is fetched, checked and started in the user's own cache folder, never in the
    // installation folder, where whoever may write there could swap it after its check.
    PackageCache cache(GetLocalPackageName());
    RunLog(QStringLiteral("stage package: ") + cache.packagePath());

    std::vector<MirrorEntry> entries;
    RunLog(QStringLiteral("stage mirror selection"));
    PostInstallStatus(job.m_hWnd, InstallStatus::ConnectingServer);
    try {
        entries = SelectMirrors([&job] { PostInstallStatus(job.m_hWnd, InstallStatus::SelectingMirror); });
    } catch (...) {
        RunLog(QStringLiteral("mirror selection ended by an exception"));
        return fail(FailureCause::Network); // before any report: nothing was downloaded
    }

    RunLog(QStringLiteral("stage download, check and report"));
    Delivery delivery = DeliverPackage(cache, job.m_hWnd, entries);
    if (!delivery.ready) {
        // Without the transfer library nothing could be fetched at all: say that, not the network.
        const bool noCurl = delivery.cause == FailureCause::Network && !Curl();
        return fail(noCurl ? FailureCause::NoCurl : delivery.cause);
    }

    SendState(job, InstallState::RunningSetup);
    RunLog(QStringLiteral("stage setup run"));
    if (!RunSetupPackage(job, delivery.path, delivery.program.get()))
        return fail(FailureCause::SetupProgram);
    cache.discard();
    finished = true;
    SendState(job, InstallState::Succeeded);
    return true;
}

} // namespace

unsigned InstallThreadProc(std::unique_ptr<InstallJob> job) {
    if (job)
        RunInstall(*job);
    return 0;
}

namespace {

struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningThreads& Running() {
    static auto* running = new RunningThreads; // never destroyed: workers may outlive main
    return *running;
}

void ThreadEnded() {
    RunningThreads& r = Running();
    std::lock_guard<std::mutex> lock(r.mutex);
    --r.count;
    r.ended.notify_all();
}

} // namespace

void StartInstallThread(const InstallJob& job) {
    auto copy = std::make_unique<InstallJob>(job);
    {
        std::lock_guard<std::mutex> lock(Running().mutex);
        ++Running().count;
    }
    try {
        std::thread([copy = std::move(copy)]() mutable {
            InstallThreadProc(std::move(copy));
            ThreadEnded();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be had: the run ends before it began, with the one final state.
        ThreadEnded();
        SendState(job, InstallState::Failed);
    }
}

bool WaitForInstallThreadsForTesting(int timeoutMs) {
    RunningThreads& r = Running();
    std::unique_lock<std::mutex> lock(r.mutex);
    return r.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.count == 0; });
}

bool RunInstall(InstallJob& job) {
    bool finished = false;
    try {
        return RunSteps(job, finished);
    } catch (...) {
        // Nothing may leave the worker thread (that would end the process); the page still gets
        // exactly one final state.
        RunLog(QStringLiteral("the run ended by an exception"));
        if (!finished)
            SendState(job, InstallState::Failed);
        return false;
    }
}

QString GetLocalPackageName() {
    const QString path = GetModuleFileName();
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return QStringLiteral("heyu") + path.mid(slash + 1);
}

bool RunSetupPackage(const InstallJob& job, const QString& packagePath, int programFd) {
    const QStringList argv{packagePath, QStringLiteral("/S"), QStringLiteral("/D=") + job.m_strInstallDir};
    // Only a setup program that ends with exit code 0 has installed the product; one that fails
    // or is killed has not, and saying otherwise would launch a launcher that may not exist.
    const std::optional<int> status = SpawnAndWaitFromFd(programFd, argv);
    RunLog(QStringLiteral("setup program %1: %2").arg(argv.join(u' '), DescribeWaitStatus(status)));
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

} // namespace heyu
