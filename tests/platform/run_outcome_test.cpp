// The run's outcome as the run log's last line gives it: a quit the user confirmed stands against
// what the worker, still busy until the process ends, notes afterwards; a new run starts afresh.
#include "platform/run_outcome.h"

#include <gtest/gtest.h>

#include <thread>

namespace heyu {
namespace {

TEST(RunOutcome, TheUsersQuitStandsUntilTheNextRunStarts) {
    NoteRunStarted();
    NoteRunOutcome(QStringLiteral("installing"));
    NoteUserOutcome(QStringLiteral("cancelled by the user (the close button) during the installation"));
    // The worker of that run ends on its own afterwards, from its own thread.
    std::thread([] { NoteRunOutcome(QStringLiteral("failed, no server delivered the package")); }).join();
    EXPECT_EQ(RunOutcome(),
              QStringLiteral("cancelled by the user (the close button) during the installation"));

    NoteRunStarted();
    NoteRunOutcome(QStringLiteral("installed"));
    EXPECT_EQ(RunOutcome(), QStringLiteral("installed"));
}

} // namespace
} // namespace heyu
