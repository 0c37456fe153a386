// Whole headless installation runs: every outcome of the run as the page and the servers see it.
#include "install_run_fixture.h"
#include "loopback_peers.h"
#include "read_fault.h"

#include "install/install_driver.h"
#include "install/install_status.h"
#include "install/package_check.h"
#include "install/report.h"
#include "install/report_settings.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace heyu {
namespace {

using test::InstallRunFixture;
using test::Md5Of;
using test::ReadFile;
using test::RecordedMessage;
using test::RunOutcome;
using test::WriteFile;

constexpr int kNoReport = 0;

std::vector<int> Reported(const std::vector<test::LoggedRequest>& reports) {
    std::vector<int> types;
    for (const auto& r : reports) {
        const QString type = r.query.section(QStringLiteral("&type="), 1);
        types.push_back(type.toInt());
    }
    return types;
}

// How a run ends: which report the statistics server got, which states the page got in which
// order, and whether the package ran.
struct Ending {
    int report;                                     // the one report type expected, or kNoReport
    std::vector<int> states;                        // in order
    bool packageStarted;                            // the package recorded its arguments
    bool installed;                                 // the package installed Starter.exe
    FailureCause cause = FailureCause::Unspecified; // what the final state names
};

// Ends before the package runs, for `cause`.
Ending EndsBeforeSetup(int report, FailureCause cause) {
    return {report, {0}, false, false, cause};
}
// The package runs and installs.
Ending Installs(int report) {
    return {report, {-1, 1}, true, true};
}
// The package was checked and reported; it could not be started, or it failed.
Ending SetupFails(bool packageStarted) {
    return {REPORT_MD5_MATCH, {-1, 0}, packageStarted, false, FailureCause::SetupProgram};
}

using Arrange = std::function<void(InstallRunFixture&)>;
using Check = std::function<void(InstallRunFixture&, const QString& folder)>;

// The manifest lists the one mirror `url` gives, with the digest `md5` gives.
Arrange OneMirror(std::function<QString(InstallRunFixture&)> url,
                  std::function<QString(InstallRunFixture&)> md5) {
    return [url, md5](InstallRunFixture& f) { f.serveManifest({url(f)}, md5(f)); };
}
// The same, with nothing at the built-in URL either, so that the mirror's answer decides the run.
Arrange OnlyMirror(std::function<QString(InstallRunFixture&)> url,
                   std::function<QString(InstallRunFixture&)> md5) {
    return [url, md5](InstallRunFixture& f) {
        f.serveManifest({url(f)}, md5(f));
        Settings().defaultPackageUrl = f.m_http->base("http") + "/missing.exe";
    };
}
QString Mirror(InstallRunFixture& f) {
    return f.mirrorUrl();
}
QString BrokenOffMirror(InstallRunFixture& f) {
    return f.mirrorUrl("?cut=4096");
}
QString ErrorPage(InstallRunFixture& f) {
    return f.m_http->base("http") + "/mirror/missing.exe";
}
QString HttpsMirror(InstallRunFixture& f, bool trusted) {
    const QString url = f.httpsMirrorUrl(trusted);
    EXPECT_FALSE(url.isEmpty());
    return url;
}
QString PackageDigest(InstallRunFixture& f) {
    return Md5Of(f.m_package);
}
QString NoDigest(InstallRunFixture&) {
    return QString();
}

// The manifest lists the mirror with `package` as its package and digest.
Arrange MirrorServing(const QByteArray& package) {
    return [package](InstallRunFixture& f) {
        f.servePackage("mirror/heyu_setup.exe", package);
        f.serveManifest({f.mirrorUrl()}, Md5Of(package));
    };
}

// The update server refuses connections; `more` then changes what else it needs.
Arrange UpdateServerRefusing(const Arrange& more = nullptr) {
    return [more](InstallRunFixture& f) {
        f.m_refusing = std::make_unique<test::RefusingPort>();
        Settings().manifestUrl = f.m_refusing->url("ftp", "Skin/dlheyu.txt");
        if (more)
            more(f);
    };
}

// The error answer is no package: nothing of it was stored.
void KeepsNoErrorPage(InstallRunFixture&, const QString&) {
    EXPECT_FALSE(QFile::exists(InstallRunFixture::CachedPackage()));
}
// Only the first 4096 bytes arrived (the server ignores ranges, so every attempt started again),
// and are kept for a later run to continue.
void KeepsBrokenOffStart(InstallRunFixture& f, const QString&) {
    EXPECT_EQ(ReadFile(InstallRunFixture::CachedPackage()), f.m_package.left(4096));
}
// The mirror failed; the built-in URL's package was installed.
void BuiltInUrlServed(InstallRunFixture& f, const QString&) {
    ASSERT_FALSE(f.downloads().empty());
    EXPECT_EQ(f.downloads().back().path, "/heyu_setup.exe");
    EXPECT_FALSE(QFile::exists(InstallRunFixture::CachedPackage()));
}

// One row for each outcome of a run: what was served, and how the run ended.
struct OutcomeRow {
    const char* name;
    Arrange arrange;
    Ending ending;
    Check check = nullptr;
};

void PrintTo(const OutcomeRow& row, std::ostream* os) {
    *os << row.name;
}

class InstallOutcomeTest : public InstallRunFixture, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(InstallOutcomeTest, ReportStatesAndSetupRunAsTheOutcomeRequires) {
    const OutcomeRow& row = GetParam();
    const Ending& ending = row.ending;
    if (row.arrange)
        row.arrange(*this);
    const QString folder = path("inst/app");
    const bool existedBefore = QFileInfo::exists(path("inst"));
    const RunOutcome out = run(folder);
    ASSERT_TRUE(out.finished);

    EXPECT_EQ(out.states, ending.states);
    // The final state carries the cause the page names (none for a success).
    const auto last = std::find_if(out.messages.rbegin(), out.messages.rend(),
                                   [](const RecordedMessage& m) { return m.message == WM_INSTALL_STATE; });
    ASSERT_NE(last, out.messages.rend());
    EXPECT_EQ(static_cast<FailureCause>(last->lParam), ending.cause);
    // A failed run takes away the folders it made when nothing of the product is in them: the
    // package (or what arrived of it) goes first. What the setup program wrote keeps its folder.
    if (ending.states.back() == 0 && !ending.packageStarted && !existedBefore) {
        EXPECT_FALSE(QFileInfo::exists(path("inst"))) << QDir(folder).entryList().join(u' ').toStdString();
        EXPECT_TRUE(QFileInfo::exists(path(".")));
    }
    const std::vector<int> expectedReports =
        ending.report == kNoReport ? std::vector<int>{} : std::vector<int>{ending.report};
    EXPECT_EQ(Reported(reports()), expectedReports);
    const QString installed = folder + "/";
    EXPECT_EQ(QFile::exists(installed + "setup-args.txt"), ending.packageStarted);
    EXPECT_EQ(QFile::exists(installed + "Starter.exe"), ending.installed);
    if (ending.packageStarted) {
        EXPECT_EQ(setupArgs(installed), (QStringList{"/S", "/D=" + installed}));
        // -1 arrives before the package runs; the final state after it ended.
        EXPECT_FALSE(out.setupHadRunAtState.at(-1));
        EXPECT_TRUE(out.setupHadRunAtState.at(out.states.back()));
    }
    if (row.check)
        row.check(*this, installed);
}

const QByteArray kNoProgram = "this is a text file, not a program\n";

// Records its arguments as the sample package does, then dies by SIGKILL.
const QByteArray kKilledSetup = "#!/bin/sh\n"
                                "for last; do :; done\n"
                                "printf '%s\\n' \"$@\" > \"${last#/D=}setup-args.txt\"\n"
                                "kill -KILL $$\n";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, InstallOutcomeTest,
    ::testing::Values(
        OutcomeRow{
            "FolderCannotBeCreated",
            [](InstallRunFixture& f) { ASSERT_TRUE(WriteFile(f.path("inst"), "a file, not a folder")); },
            EndsBeforeSetup(kNoReport, FailureCause::Folder)},
        OutcomeRow{"PackageFileCannotBeCreated",
                   [](InstallRunFixture&) { ASSERT_TRUE(QDir().mkpath(InstallRunFixture::CachedPackage())); },
                   EndsBeforeSetup(kNoReport, FailureCause::Folder)},
        OutcomeRow{"TransferBrokenOffWithDigestKnown", OnlyMirror(BrokenOffMirror, PackageDigest),
                   EndsBeforeSetup(REPORT_MD5_MISMATCH, FailureCause::Network), KeepsBrokenOffStart},
        OutcomeRow{"ErrorPageWithDigestKnown", OnlyMirror(ErrorPage, PackageDigest),
                   EndsBeforeSetup(REPORT_MD5_MISMATCH, FailureCause::Network), KeepsNoErrorPage},
        // A mirror that fails is left for the built-in URL, which delivers the package.
        OutcomeRow{"TransferBrokenOffThenTheBuiltInUrl", OneMirror(BrokenOffMirror, PackageDigest),
                   Installs(REPORT_MD5_MATCH), BuiltInUrlServed},
        OutcomeRow{"ErrorPageThenTheBuiltInUrl", OneMirror(ErrorPage, PackageDigest),
                   Installs(REPORT_MD5_MATCH), BuiltInUrlServed},
        OutcomeRow{"DigestDiffers",
                   OneMirror(Mirror, [](InstallRunFixture&) { return Md5Of("another package"); }),
                   EndsBeforeSetup(REPORT_MD5_MISMATCH, FailureCause::PackageCheck)},
        // The same digest as Windows tools print it.
        OutcomeRow{"DigestInCapitals",
                   OneMirror(Mirror, [](InstallRunFixture& f) { return PackageDigest(f).toUpper(); }),
                   Installs(REPORT_MD5_MATCH)},
        OutcomeRow{"NoDigestKnown", OneMirror(Mirror, NoDigest), Installs(REPORT_NO_MD5)},
        // With no digest only the transfer vouches for the file: an error answer or a broken
        // transfer is not run, though the report of a run without a digest goes out.
        OutcomeRow{"ErrorPageWithNoDigest", OnlyMirror(ErrorPage, NoDigest), EndsBeforeSetup(REPORT_NO_MD5, FailureCause::Network),
                   KeepsNoErrorPage},
        OutcomeRow{"ServerErrorWithNoDigest",
                   OnlyMirror([](InstallRunFixture& f) { return f.m_http->base("http") + "/_status/500"; },
                              NoDigest),
                   EndsBeforeSetup(REPORT_NO_MD5, FailureCause::Network)},
        OutcomeRow{"TransferBrokenOffWithNoDigest", OnlyMirror(BrokenOffMirror, NoDigest),
                   EndsBeforeSetup(REPORT_NO_MD5, FailureCause::Network), KeepsBrokenOffStart},
        // Over HTTPS the transfer vouches for the file only when the mirror's certificate verifies;
        // one that does not leaves an empty file that is not run (and is removed with its folder).
        OutcomeRow{"TrustedHttpsMirrorWithNoDigest",
                   OneMirror([](InstallRunFixture& f) { return HttpsMirror(f, true); }, NoDigest),
                   Installs(REPORT_NO_MD5)},
        OutcomeRow{"UntrustedHttpsMirrorWithNoDigest",
                   OnlyMirror([](InstallRunFixture& f) { return HttpsMirror(f, false); }, NoDigest),
                   EndsBeforeSetup(REPORT_NO_MD5, FailureCause::Network),
                   [](InstallRunFixture&, const QString&) {
                       EXPECT_FALSE(QFile::exists(InstallRunFixture::CachedPackage()));
                   }},
        OutcomeRow{"BuiltInUrlAnswersWithAnErrorPage", UpdateServerRefusing([](InstallRunFixture& f) {
                       Settings().defaultPackageUrl = f.m_http->base("http") + "/missing.exe";
                   }),
                   EndsBeforeSetup(REPORT_NO_MD5, FailureCause::Network)},
        OutcomeRow{"DigestMatches", nullptr, Installs(REPORT_MD5_MATCH),
                   [](InstallRunFixture& f, const QString& folder) {
                       // The package ran from the cache folder, and is gone from it once installed.
                       EXPECT_EQ(ReadFile(folder + "setup-program.txt"),
                                 (InstallRunFixture::CachedPackage() + "\n").toUtf8());
                       EXPECT_FALSE(QFile::exists(folder + "heyusetup.exe"));
                       EXPECT_FALSE(QFile::exists(InstallRunFixture::CachedPackage()));
                       EXPECT_FALSE(QFile::exists(InstallRunFixture::CachedPackageRecord()));
                       EXPECT_EQ(ReadFile(folder + "payload.txt"), "禾屿 sample payload\n");
                       EXPECT_EQ(
                           RegQueryString(RegistryHive::LocalMachine,
                                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\禾屿",
                                          "UninstallString", 260),
                           std::optional<QString>(folder + "uninst.exe"));
                       // Only the mirror's copy was fetched, not the built-in one.
                       ASSERT_EQ(f.downloads().size(), 1u);
                       EXPECT_EQ(f.downloads()[0].path, "/mirror/heyu_setup.exe");
                   }},
        OutcomeRow{"PackageIsNoProgram", MirrorServing(kNoProgram), SetupFails(false)},
        // A setup program that fails has installed nothing: the run fails after the report.
        OutcomeRow{"SetupExitsWithNonzeroCode",
                   [](InstallRunFixture& f) { MirrorServing(ReadFile(test::SampleSetupFailPath()))(f); },
                   SetupFails(true)},
        OutcomeRow{"SetupKilledBySignal", MirrorServing(kKilledSetup), SetupFails(true)},
        OutcomeRow{"UpdateServerUnreachable", UpdateServerRefusing(), Installs(REPORT_NO_MD5),
                   [](InstallRunFixture& f, const QString&) {
                       ASSERT_EQ(f.downloads().size(), 1u);
                       EXPECT_EQ(f.downloads()[0].path, "/heyu_setup.exe"); // the built-in URL
                   }},
        OutcomeRow{"StatisticsServerDown",
                   [](InstallRunFixture& f) {
                       f.m_refusing = std::make_unique<test::RefusingPort>();
                       ReportBase() = f.m_refusing->url("http", "webClient/client/onlineDownLoadAction.do?");
                   },
                   Installs(kNoReport)}),
    [](const ::testing::TestParamInfo<OutcomeRow>& info) { return std::string(info.param.name); });

// A program that starts but whose end cannot be waited for: with SIGCHLD ignored the kernel reaps
// the child itself, so the wait fails once it has gone.
class IgnoredChildSignal {
public:
    IgnoredChildSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGCHLD, &ignore, &m_old);
    }
    ~IgnoredChildSignal() { ::sigaction(SIGCHLD, &m_old, nullptr); }

private:
    struct sigaction m_old {};
};

using InstallRunTest = InstallRunFixture;

TEST_F(InstallRunTest, WaitForTheSetupProgramFailsGivesStateZeroAfterItStarted) {
    RunOutcome out;
    {
        IgnoredChildSignal ignored;
        out = run(path("inst/app"));
    }
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 0}));
    EXPECT_EQ(Reported(reports()), std::vector<int>{REPORT_MD5_MATCH});
    EXPECT_EQ(setupArgs(path("inst/app/")), (QStringList{"/S", "/D=" + path("inst/app/")}));
}

// An intact download that cannot be read back to its end: what was read is not the package, so
// it counts as a mismatch and the run fails without starting it.
TEST_F(InstallRunTest, PackageReadFailingPartWayIsReportedAsAMismatchAndEndsTheRun) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the read error comes from a fanotify permission listener";
    const QByteArray padded = m_package + QByteArray(2 * static_cast<qsizetype>(kPackageReadBlock), '\0');
    servePackage("mirror/heyu_setup.exe", padded);
    serveManifest({mirrorUrl()}, Md5Of(padded));
    const QString folder = path("inst/app/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty partial package of this very package, with its record: the run continues it rather
    // than replacing it, so the mark stays on it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CachedPackage()).path()));
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(CachedPackage()).path(), QFileDevice::ReadOwner |
                                                                             QFileDevice::WriteOwner |
                                                                             QFileDevice::ExeOwner));
    ASSERT_TRUE(WriteFile(CachedPackage(), ""));
    ASSERT_TRUE(WriteFile(CachedPackageRecord(), ("url " + mirrorUrl() + "\nmd5 " + Md5Of(padded) +
                                                  "\nsha256 \nsize \netag \nlast-modified \n")
                                                     .toUtf8()));
    // The built-in URL has nothing: the mirror's package alone decides the run.
    Settings().defaultPackageUrl = m_http->base("http") + "/missing.exe";
    RunOutcome out;
    {
        test::FailingReads fault(CachedPackage(), 1, test::FailingReads::Watch::ReadsOnly);
        if (!fault.unavailable().isEmpty())
            GTEST_SKIP() << "no read fault: " << fault.unavailable().toStdString();
        out = run(folder);
        EXPECT_EQ(fault.allowed(), 1);
        EXPECT_EQ(fault.refused(), 1);
    }
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, std::vector<int>{0});
    EXPECT_EQ(Reported(reports()), std::vector<int>{REPORT_MD5_MISMATCH});
    EXPECT_FALSE(QFile::exists(folder + "setup-args.txt"));
    // A package that failed its check is not kept to be continued.
    EXPECT_FALSE(QFile::exists(CachedPackage()));
}

// Folders that must end the run before anything touches the network: the update server and the
// built-in URL both point at a listener that counts connects.
struct EarlyEndRow {
    const char* name;
    std::function<QString(InstallRunFixture&)> folder;
};

void PrintTo(const EarlyEndRow& row, std::ostream* os) {
    *os << row.name;
}

class InstallEarlyEndTest : public InstallRunFixture, public ::testing::WithParamInterface<EarlyEndRow> {};

TEST_P(InstallEarlyEndTest, EndsWithStateZeroWithoutReportOrProbe) {
    test::ConnectCounter counter;
    ASSERT_TRUE(counter.ok());
    Settings().manifestUrl = counter.url("ftp", "/Skin/dlheyu.txt");
    Settings().defaultPackageUrl = counter.url("http", "/heyu_setup.exe");
    const QString folder = GetParam().folder(*this);

    const RunOutcome out = run(folder);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, std::vector<int>{0});
    EXPECT_TRUE(out.messages.size() == 1) << "no progress either";
    EXPECT_TRUE(test::ReadRequestLog(path("http.log")).empty());
    EXPECT_EQ(counter.connections(), 0);
    EXPECT_TRUE(tempManifests().isEmpty());
    EXPECT_FALSE(QFile::exists("/heyusetup.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallEarlyEndTest,
    ::testing::Values(
        // "" plus the separator would be the root folder, which nobody chose.
        EarlyEndRow{"Empty", [](InstallRunFixture&) { return QString(); }},
        EarlyEndRow{"UnderARegularFile",
                    [](InstallRunFixture& f) {
                        EXPECT_TRUE(WriteFile(f.path("blocker"), "file"));
                        return f.path("blocker/sub/app");
                    }},
        // Not representable as a file name: it would silently become another folder.
        EarlyEndRow{"LoneSurrogate", [](InstallRunFixture& f) { return f.path("inst/") + QChar(0xD800); }},
        EarlyEndRow{
            "EmbeddedNul",
            [](InstallRunFixture& f) { return f.path("inst/a") + QChar(u'\0') + QStringLiteral("b"); }}),
    [](const ::testing::TestParamInfo<EarlyEndRow>& info) { return std::string(info.param.name); });

// The folder as typed reaches the package intact after "/D=", with exactly one trailing '/',
// and every missing parent is made first.
struct FolderRow {
    const char* name;
    const char* typed;     // below the test folder
    const char* installed; // the folder the package gets, below the test folder
};

void PrintTo(const FolderRow& row, std::ostream* os) {
    *os << row.name;
}

class InstallFolderTest : public InstallRunFixture, public ::testing::WithParamInterface<FolderRow> {};

TEST_P(InstallFolderTest, PackageGetsTheFolderWithOneTrailingSeparator) {
    const QString typed = path(QString::fromUtf8(GetParam().typed));
    const QString installed = path(QString::fromUtf8(GetParam().installed));
    const RunOutcome out = run(typed);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(setupArgs(installed), (QStringList{"/S", "/D=" + installed}));
    EXPECT_EQ(ReadFile(installed + "setup-program.txt"), (CachedPackage() + "\n").toUtf8());
    EXPECT_FALSE(QFile::exists(installed + "heyusetup.exe"));
    EXPECT_TRUE(QFileInfo(installed + "Starter.exe").isExecutable());
}

INSTANTIATE_TEST_SUITE_P(Folders, InstallFolderTest,
                         ::testing::Values(FolderRow{"MissingParents", "new/parents/app", "new/parents/app/"},
                                           FolderRow{"AlreadyEndsInSeparator", "app/", "app/"},
                                           FolderRow{"SpacesAndChinese", "Program Files/禾屿 客户端",
                                                     "Program Files/禾屿 客户端/"}),
                         [](const ::testing::TestParamInfo<FolderRow>& info) {
                             return std::string(info.param.name);
                         });

// A file under the package's name without a record of what it is part of is no partial to continue:
// it is replaced, and the package fetched whole.
TEST_F(InstallRunTest, PackageIsNamedAfterTheInstallerAndReplacesAnEarlierOne) {
    SetExecutablePathForTesting(path("禾屿 安装 v2.bin"));
    const QString folder = QFileInfo(CachedPackage()).path();
    const QString package = folder + "/heyu禾屿 安装 v2.bin";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    ASSERT_TRUE(WriteFile(package, QByteArray(3 * m_package.size(), 'x')));

    const RunOutcome out = run(path("inst"));
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    EXPECT_EQ(ReadFile(path("inst/setup-program.txt")), (package + "\n").toUtf8());
    EXPECT_TRUE(QFile::exists(path("inst/Starter.exe")));
    EXPECT_EQ(QDir(path("inst")).entryList({"heyu*"}, QDir::Files), QStringList());
    EXPECT_FALSE(QFile::exists(package)) << "removed once installed";
}

// The report exactly as the statistics server received it: path, query and user agent.
struct ReportRow {
    const char* name;
    std::optional<QByteArray> oemIni;
    const char* expectedTarget; // after the report path
};

void PrintTo(const ReportRow& row, std::ostream* os) {
    *os << row.name;
}

class InstallReportTest : public InstallRunFixture, public ::testing::WithParamInterface<ReportRow> {};

TEST_P(InstallReportTest, StatisticsServerReceivesTheExactQuery) {
    if (GetParam().oemIni)
        writeOemIni(*GetParam().oemIni);
    const RunOutcome out = run(path("inst"));
    ASSERT_TRUE(out.finished);
    const auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, test::kReportPath + QString::fromUtf8(GetParam().expectedTarget));
    EXPECT_EQ(received[0].userAgent, "setup");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, InstallReportTest,
    ::testing::Values(
        ReportRow{"NoOemFile", std::nullopt, "?oemid=0&type=1"},
        ReportRow{"PlainId", QByteArray("[oem]\nOemID=Dist-42_a.b~c\n"), "?oemid=Dist-42_a.b~c&type=1"},
        // Sent raw, this id would make the server read type=3.
        ReportRow{"IdThatWouldForgeTheType", QByteArray("[oem]\nOemID=x&type=3 y\n"),
                  "?oemid=x%26type%3D3%20y&type=1"},
        ReportRow{"ChineseId", QByteArray("[oem]\nOemID=禾屿\n"), "?oemid=%E7%A6%BE%E5%B1%BF&type=1"}),
    [](const ::testing::TestParamInfo<ReportRow>& info) { return std::string(info.param.name); });

TEST_F(InstallRunTest, ProgressReachesThePageBeforeTheStatesAndCountsTheWholePackage) {
    const RunOutcome out = run(path("inst"));
    ASSERT_TRUE(out.finished);
    const auto size = static_cast<WPARAM>(m_package.size());
    std::size_t firstState = out.messages.size();
    std::size_t progress = 0;
    for (std::size_t i = 0; i < out.messages.size(); ++i) {
        const auto& m = out.messages[i];
        if (m.message == WM_INSTALL_STATE && firstState == out.messages.size())
            firstState = i;
        if (m.message != WM_DOWNLOAD_PROGRESS)
            continue;
        ++progress;
        EXPECT_LT(i, firstState) << "progress after a state message";
        EXPECT_EQ(m.wParam, size);
        EXPECT_LE(static_cast<WPARAM>(m.lParam), size);
    }
    ASSERT_GT(progress, 0u);
    for (std::size_t i = firstState; i-- > 0;)
        if (out.messages[i].message == WM_DOWNLOAD_PROGRESS) {
            EXPECT_EQ(static_cast<WPARAM>(out.messages[i].lParam), size);
            break;
        }
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
}

TEST_F(InstallRunTest, PageGoneMidRunLeavesTheWorkerToFinishAlone) {
    serveManifest({mirrorUrl("?slow=2000000")}, Md5Of(m_package));
    auto target = std::make_unique<test::MessageRecorder>();
    StartInstallThread(InstallJob{target->handle(), path("inst")});
    ASSERT_TRUE(test::WaitFor([&] { return !target->messagesOf(WM_DOWNLOAD_PROGRESS).empty(); }, 20000));
    target.reset(); // the page's window is destroyed while the package is still arriving

    // The run goes on to its end without its page: the package is checked, reported and run.
    // The registry entry is the package's last step.
    EXPECT_TRUE(test::WaitFor([&] { return QFile::exists(path("xdg/heyu/registry.ini")); }, 30000));
    EXPECT_TRUE(QFileInfo(path("inst/Starter.exe")).isExecutable());
    EXPECT_EQ(Reported(reports()), std::vector<int>{REPORT_MD5_MATCH});
    test::PumpEvents(200); // let the package and the worker end before the folder goes
}

// Until the first progress message the page hears what the run is doing: the connect to the update
// server, the choice of a mirror, and after the download the package's check.
TEST_F(InstallRunTest, StatusMessagesComeBeforeProgressAndTheCheckBeforeTheSetupRun) {
    const RunOutcome out = run(path("inst/app"));
    ASSERT_TRUE(out.finished);
    std::vector<int> order; // statuses, and 0 for the first progress message
    for (const RecordedMessage& m : out.messages) {
        if (m.message == WM_INSTALL_STATUS)
            order.push_back(static_cast<int>(m.wParam));
        else if (m.message == WM_DOWNLOAD_PROGRESS && std::find(order.begin(), order.end(), 0) == order.end())
            order.push_back(0);
    }
    EXPECT_EQ(order, (std::vector<int>{static_cast<int>(InstallStatus::ConnectingServer),
                                       static_cast<int>(InstallStatus::SelectingMirror), 0,
                                       static_cast<int>(InstallStatus::CheckingPackage)}));
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
}

// An update server that holds the manifest's fetch (connects that are never taken, or taken and
// never answered) is given up after the manifest's own limit, far below the package's limits, and
// the run goes on with the built-in URL.
struct SilentServerRow {
    const char* name;
    bool accepts; // connects complete, but no greeting ever comes
};

void PrintTo(const SilentServerRow& row, std::ostream* os) {
    *os << row.name;
}

class ManifestTimeLimitTest : public InstallRunFixture,
                              public ::testing::WithParamInterface<SilentServerRow> {};

TEST_P(ManifestTimeLimitTest, TheRunGoesOnWithTheBuiltInUrl) {
    test::BlackholeListener server;
    ASSERT_TRUE(server.ok());
    if (GetParam().accepts)
        server.open();
    Settings().manifestUrl = server.url("ftp", "Skin/dlheyu.txt");
    Settings().manifestTimeLimitS = 1;
    // The package's limits outlast the test's wait: only the manifest's own limit can end the fetch.
    Settings().downloadConnectTimeoutS = 600;
    Settings().downloadStallTimeoutS = 600;
    const RunOutcome out = run(path("inst/app"), 45000);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.states, (std::vector<int>{-1, 1}));
    ASSERT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].path, "/heyu_setup.exe"); // the built-in URL
}

INSTANTIATE_TEST_SUITE_P(Servers, ManifestTimeLimitTest,
                         ::testing::Values(SilentServerRow{"ConnectsNeverTaken", false},
                                           SilentServerRow{"TakenButNeverAnswered", true}),
                         [](const ::testing::TestParamInfo<SilentServerRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(InstallThreadProc, NullParameterReturnsAtOnce) {
    EXPECT_EQ(InstallThreadProc(nullptr), 0u);
}

TEST(GetLocalPackageName, IsHeyuFollowedByTheInstallersFileName) {
    const std::pair<const char*, const char*> rows[] = {
        {"/tmp/x/setup.exe", "heyusetup.exe"},
        {"/opt/a.b/installer", "heyuinstaller"},
        {"/禾屿 安装.exe", "heyu禾屿 安装.exe"},
        {"setup.exe", ""}, // no folder part
    };
    for (const auto& [exe, name] : rows) {
        SetExecutablePathForTesting(QString::fromUtf8(exe));
        EXPECT_EQ(GetLocalPackageName(), QString::fromUtf8(name)) << exe;
    }
    SetExecutablePathForTesting(QString());
}

} // namespace
} // namespace heyu
