// heyu-setup --licenses: the notices of what is linked into the program, printed without a
// display and before Qt starts.
#include "program_run.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace heyu {
namespace {

using SetupRun = test::ProgramRun;

// heyu-setup with the arguments given, with no display of any kind to connect to.
SetupRun RunWithoutDisplay(const QStringList& args) {
    // The child gets a copy of this process's environment, so everything but the four names below
    // still reaches it and the test's own environment stays as it is.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: with a value such as offscreen inherited from the test run, Qt
    // could start without a display, and a pass would no longer show that the notices need none.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    return test::RunToEnd(process, QStringLiteral(HEYU_SETUP_EXE), args, 60000);
}

// The program runs once per suite, not once per test: the tests only read the shared result.
// LicenseNotice is a suite of its own, so gtest calls the inherited set-up again for it and the
// pointer is filled anew.
class Licenses : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_run = new SetupRun(RunWithoutDisplay({"--licenses"})); }
    static void TearDownTestSuite() { delete s_run; }
    static SetupRun* s_run;
};

SetupRun* Licenses::s_run = nullptr;

TEST_F(Licenses, ArePrintedWithoutADisplayAndExitZero) {
    EXPECT_EQ(s_run->exitCode, 0) << s_run->err.toStdString();
    // Even with exit code 0, a single warning on the error stream fails this.
    EXPECT_TRUE(s_run->err.isEmpty()) << s_run->err.toStdString();
}

// One line of each notice the program must carry.
struct NoticeRow {
    // Also the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* what;
    const char* line;
};

// gtest finds this by argument type, so it must stay in the row's namespace; otherwise a failure
// would show the struct's raw bytes.
void PrintTo(const NoticeRow& row, std::ostream* os) {
    *os << row.what;
}

class LicenseNotice : public Licenses, public ::testing::WithParamInterface<NoticeRow> {};

TEST_P(LicenseNotice, IsInTheOutput) {
    // An exact, case-sensitive search: a row that spans two lines must match the line break and
    // the indent too.
    EXPECT_TRUE(s_run->out.contains(GetParam().line)) << GetParam().line;
}

// The Zlib row becomes Notices/LicenseNotice.IsInTheOutput/Zlib. The Lgpl3Text heading cannot
// satisfy Gpl3Text, since LESSER stands between GNU and GENERAL.
INSTANTIATE_TEST_SUITE_P(
    Notices, LicenseNotice,
    ::testing::Values(
        NoticeRow{"QtLinkedStatically", "Qt 6.4.2 (qtbase and qtwayland"},
        NoticeRow{"QtUnderLgpl3", "used here under the GNU Lesser General Public License version 3"},
        NoticeRow{"QtSource", "apt-get source qt6-base qt6-wayland"},
        NoticeRow{"Lgpl3Text",
                  "GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"},
        NoticeRow{"Gpl3Text", "GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"},
        NoticeRow{"DoubleConversion", "Efficient Binary-Decimal and Decimal-Binary Conversion Routines"},
        NoticeRow{"Easing", "Easing Equations by Robert Penner (easing)"},
        NoticeRow{"Forkfd", "forkfd (forkfd)"},
        NoticeRow{"Keccak", "Secure Hash Algorithm SHA-3 - Keccak (sha3_keccak)"},
        NoticeRow{"Rfc6234", "Secure Hash Algorithms SHA-384 and SHA-512 (rfc6234)"},
        NoticeRow{"TinyCbor", "TinyCBOR (tinycbor)"}, NoticeRow{"Pcre2", "PCRE2 (pcre2)"},
        NoticeRow{"Zlib", "Data Compression Library (zlib) (zlib)"},
        NoticeRow{"Unicode", "Unicode Character Database (UCD) (unicode-character-database)"},
        NoticeRow{"HarfBuzz", "HarfBuzz-NG (harfbuzz-ng)"}, NoticeRow{"LibPng", "LibPNG (libpng)"},
        NoticeRow{"LibJpeg", "LibJPEG-turbo (libjpeg)"}, NoticeRow{"DBusHeaders", "(libdbus-1-headers)"},
        NoticeRow{"XcbXinput", "XCB-XInput (xcb-xinput)"},
        NoticeRow{"WaylandXdgShell", "Wayland XDG Shell Protocol (wayland-xdg-shell-protocol)"},
        NoticeRow{"LibsodiumIsc", "Permission to use, copy, modify, and/or distribute this software for any"},
        NoticeRow{"Libsodium", "libsodium 1.0.18, linked statically, is licensed under the ISC licence"},
        NoticeRow{"FontNamed", "is a subset of Noto Serif CJK SC"},
        NoticeRow{"FontOfl", "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007"},
        NoticeRow{"GccRuntime", "GCC RUNTIME LIBRARY EXCEPTION"}),
    [](const ::testing::TestParamInfo<NoticeRow>& info) { return std::string(info.param.what); });

} // namespace
} // namespace heyu
