/*
 * Checks that WriteAll delivers a whole buffer despite short writes and reports failure, and that
 * UniqueFd hands over and closes its descriptor.
 */
#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>

namespace heyu {
namespace {

TEST(UniqueFd, WriteAllWritesEverythingThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    std::string data(4 * 1024 * 1024, '\0'); // far more than a pipe holds: forces short writes
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    std::string got;
    // Reading must run alongside the writing: once the pipe is full, write blocks until someone
    // drains it.
    std::thread reader([&] {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    EXPECT_TRUE(WriteAll(writeEnd.get(), data.data(), data.size()));
    // The reader stops when read returns 0, which needs the write end closed; joining before this
    // would hang.
    writeEnd.reset();
    reader.join();
    EXPECT_EQ(got, data);
}

TEST(UniqueFd, WriteAllFailsOnABadDescriptor) {
    EXPECT_FALSE(WriteAll(-1, "x", 1));
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    UniqueFd owned(fd);
    EXPECT_FALSE(WriteAll(owned.get(), "x", 1));
    // Nothing to write counts as success, even on this read-only descriptor.
    EXPECT_TRUE(WriteAll(owned.get(), "", 0));
}

TEST(UniqueFd, MovesAndCloses) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd a(fds[0]);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), fds[0]);
    b.reset();
    // F_GETFD fails on a closed descriptor, which shows that reset really closed it.
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    ::close(fds[1]);
}

} // namespace
} // namespace heyu
