/*
 * Checks message passing between threads in the style of Windows, built on Qt events. A target is
 * reached through a handle: PostMessage queues and returns at once, while SendMessage waits for
 * the handler's result. MessageRecorder keeps what arrives and answers with its onMessage
 * function. A message from another thread is handled only when the target's thread processes
 * events, so the tests pump events, or hold back from it, to choose the moment of delivery.
 * Several tests destroy the target while messages are still on their way.
 */
#include "platform/messages.h"

#include "message_recorder.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace heyu {
namespace {

using test::MessageRecorder;
using namespace std::chrono_literals;

TEST(Messages, HandlesAreLiveWhileRegisteredAndNeverReused) {
    QObject a;
    const WindowHandle h1 = RegisterMessageTarget(&a);
    // The same object may be registered twice; each handle then lives and dies separately.
    const WindowHandle h2 = RegisterMessageTarget(&a);
    EXPECT_NE(h1, WindowHandle{});
    EXPECT_NE(h1, h2);
    EXPECT_TRUE(IsWindow(h1));
    UnregisterMessageTarget(h1);
    EXPECT_FALSE(IsWindow(h1));
    EXPECT_TRUE(IsWindow(h2));
    UnregisterMessageTarget(h2);
    const WindowHandle h3 = RegisterMessageTarget(&a);
    // Both earlier handles are free by now, yet the new one is larger. Numbers keep rising, so a
    // stale handle cannot reach a target registered later.
    EXPECT_GT(h3, h2);
    UnregisterMessageTarget(h3);
    EXPECT_FALSE(IsWindow(WindowHandle{}));
    // Registering nothing gives the null handle, which is never a window.
    EXPECT_EQ(RegisterMessageTarget(nullptr), WindowHandle{});
}

TEST(Messages, PostFromWorkerReachesTheMainThreadInOrder) {
    MessageRecorder target;
    std::atomic<int> wrongThread{0};
    QThread* const mainThread = QThread::currentThread();
    target.onMessage = [&](const test::RecordedMessage&) {
        if (QThread::currentThread() != mainThread)
            ++wrongThread;
        return LRESULT(0);
    };
    const WindowHandle handle = target.handle();
    const int n = 2000;
    std::thread worker([handle] {
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(PostMessage(handle, WM_DOWNLOAD_PROGRESS, WPARAM(i), LPARAM(-i)));
        // A different message posted last must also arrive last, at index n.
        PostMessage(handle, WM_INSTALL_STATE, 1, 2);
    });
    // Joining before any event is handled is fine because posting does not wait for the receiver;
    // all 2001 messages are queued by now.
    worker.join();
    ASSERT_TRUE(test::WaitFor([&] { return target.messages().size() == n + 1; }));
    const auto got = target.messages();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i].message, WM_DOWNLOAD_PROGRESS);
        EXPECT_EQ(got[i].wParam, WPARAM(i));
        EXPECT_EQ(got[i].lParam, LPARAM(-i));
    }
    EXPECT_EQ(got[n].message, WM_INSTALL_STATE);
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(Messages, PostToADeadHandleDoesNothing) {
    WindowHandle handle{};
    {
        MessageRecorder target;
        handle = target.handle();
    }
    EXPECT_FALSE(PostMessage(handle, WM_DOWNLOAD_PROGRESS, 1, 2));
    EXPECT_FALSE(PostMessage(WindowHandle{}, WM_DOWNLOAD_PROGRESS, 1, 2));
    // Gives anything that was queued in spite of the refusal the chance to be delivered while the
    // test still runs.
    test::PumpEvents(20);
}

TEST(Messages, PendingPostsToADestroyedTargetAreDropped) {
    auto target = std::make_unique<MessageRecorder>();
    // No events are handled in this loop, so all ten are still waiting when the target is
    // destroyed.
    for (int i = 0; i < 10; ++i)
        PostMessage(target->handle(), WM_DOWNLOAD_PROGRESS, i, 0);
    target.reset(); // undelivered events go with it
    test::PumpEvents(20);
}

TEST(Messages, SendOnTheSameThreadRunsTheHandlerDirectly) {
    MessageRecorder target;
    target.onMessage = [](const test::RecordedMessage& m) { return LRESULT(m.wParam * 2 + m.lParam); };
    // The handler computes 20 * 2 + 2.
    EXPECT_EQ(SendMessage(target.handle(), WM_SHOW_PAGE, 20, 2), 42);
    ASSERT_EQ(target.messages().size(), 1u); // handled before SendMessage returned, no event loop
    EXPECT_EQ(target.messages()[0].message, WM_SHOW_PAGE);
}

TEST(Messages, SendOnTheSameThreadMayReenter) {
    MessageRecorder target;
    const WindowHandle handle = target.handle();
    // Each call sends to its own target with wParam one lower until it reaches 0: five calls add 1
    // and the last adds nothing, which makes 5. A plain lock held while the handler runs would
    // hang here.
    target.onMessage = [handle](const test::RecordedMessage& m) {
        if (m.wParam == 0)
            return LRESULT(0);
        return LRESULT(1) + SendMessage(handle, WM_USER, m.wParam - 1, 0);
    };
    EXPECT_EQ(SendMessage(handle, WM_USER, 5, 0), 5);
}

TEST(Messages, SendFromWorkerBlocksAndReturnsTheResult) {
    MessageRecorder target;
    QThread* const mainThread = QThread::currentThread();
    std::atomic<bool> onMain{true};
    target.onMessage = [&](const test::RecordedMessage& m) {
        if (QThread::currentThread() != mainThread)
            onMain = false;
        return LRESULT(m.wParam) * 1000 + m.lParam;
    };
    const WindowHandle handle = target.handle();
    // Filled by the worker alone and read after the join, so it needs no lock.
    std::vector<LRESULT> results;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            results.push_back(SendMessage(handle, WM_LAUNCH_PRODUCT, WPARAM(i), 7));
        done = true;
    });
    // The main thread has to handle events while the worker sends. Joining first would leave both
    // waiting for each other.
    ASSERT_TRUE(test::WaitFor([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(results.size(), 50u);
    // Each answer belongs to its own question: number 3 must give 3007.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(results[i], LRESULT(i) * 1000 + 7);
    EXPECT_TRUE(onMain);
}

TEST(Messages, SendToADeadHandleReturnsZero) {
    WindowHandle handle{};
    {
        MessageRecorder target;
        target.onMessage = [](const test::RecordedMessage&) { return LRESULT(5); };
        handle = target.handle();
        // Shows that the handler answers while the target lives, so the zero below comes from the
        // dead handle.
        EXPECT_EQ(SendMessage(handle, WM_USER, 0, 0), 5);
    }
    EXPECT_EQ(SendMessage(handle, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(WindowHandle{}, WM_USER, 0, 0), 0);
    // From another thread the call could end up waiting for an answer that no one will give; it
    // must return although the main thread handles no events meanwhile.
    auto fromWorker = std::async(std::launch::async, [handle] { return SendMessage(handle, WM_USER, 0, 0); });
    ASSERT_EQ(fromWorker.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(fromWorker.get(), 0);
}

TEST(Messages, TargetDestroyedWhileWorkerWaitsWakesItWithZero) {
    auto target = std::make_unique<MessageRecorder>();
    std::atomic<bool> handled{false};
    target->onMessage = [&](const test::RecordedMessage&) {
        handled = true;
        return LRESULT(99);
    };
    const WindowHandle handle = target->handle();
    std::atomic<bool> started{false};
    auto sender = std::async(std::launch::async, [&] {
        started = true;
        return SendMessage(handle, WM_USER, 1, 1);
    });
    // The flag is set just before the send, so the pause below starts when the sender is about to
    // queue its message.
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(100ms); // the message is queued; the main thread handles no events
    // Destroying the target must release the waiting sender with 0. A result of 99 would mean that
    // the handler ran after all.
    target.reset();
    ASSERT_EQ(sender.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(sender.get(), 0);
    EXPECT_FALSE(handled);
}

TEST(Messages, SendFromTheMainThreadToATargetOnAWorkerThread) {
    QThread thread;
    // A plain pointer, because the object has to be deleted on the thread it is moved to and not
    // at the end of this scope.
    auto* target = new MessageRecorder;
    std::atomic<QThread*> handledOn{nullptr};
    target->onMessage = [&](const test::RecordedMessage& m) {
        handledOn = QThread::currentThread();
        return LRESULT(m.wParam + 1);
    };
    target->moveToThread(&thread);
    thread.start();
    // The main thread waits here while the worker's event loop runs the handler, the reverse of
    // the earlier tests.
    EXPECT_EQ(SendMessage(target->handle(), WM_USER, 41, 0), 42);
    EXPECT_EQ(handledOn.load(), &thread);
    EXPECT_TRUE(PostMessage(target->handle(), WM_HIDE_TO_TRAY, 3, 0));
    ASSERT_TRUE(test::WaitFor([&] { return target->messagesOf(WM_HIDE_TO_TRAY).size() == 1; }));
    // Deletes the target on its own thread and returns when that is done. It must come before
    // quit, since the call needs that thread's event loop.
    QMetaObject::invokeMethod(
        target, [target] { delete target; }, Qt::BlockingQueuedConnection);
    thread.quit();
    // A QThread must not be destroyed while it is still running.
    thread.wait();
}

TEST(Messages, ManyThreadsPostAndSendWhileTheTargetGoesAway) {
    for (int round = 0; round < 20; ++round) {
        auto target = std::make_unique<MessageRecorder>();
        target->onMessage = [](const test::RecordedMessage&) { return LRESULT(1); };
        const WindowHandle handle = target->handle();
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        // Workers 0 and 2 post, 1 and 3 send, so both paths meet the destruction at once.
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([handle, &stop, w] {
                while (!stop) {
                    if (w % 2 == 0)
                        PostMessage(handle, WM_DOWNLOAD_PROGRESS, 1, 2);
                    else
                        SendMessage(handle, WM_INSTALL_STATE, 1, 2);
                }
            });
        }
        test::PumpEvents(5);
        // The workers are still running at this point and go on using the handle after its target
        // is gone; stop is set afterwards for that reason.
        target.reset();
        stop = true;
        // No events are handled during the joins, so a sender still waiting can only have been
        // released by the destruction.
        for (auto& t : workers)
            t.join(); // senders were woken, none hangs
        test::PumpEvents(1);
    }
}

TEST(Messages, EventCarriesItsFields) {
    WindowMessageEvent e(WM_TRAY_NOTIFY, 7, WM_LBUTTONDOWN);
    EXPECT_EQ(e.message(), WM_TRAY_NOTIFY);
    // Pins the event type to a number in the range that Qt leaves to applications, 1000 to 65535.
    EXPECT_EQ(int(e.type()), 1025);
    EXPECT_EQ(e.wParam(), 7u);
    EXPECT_EQ(e.lParam(), WM_LBUTTONDOWN);
    // The result starts at zero until a handler sets one, and it may be negative.
    EXPECT_EQ(e.result(), 0);
    e.setResult(-5);
    EXPECT_EQ(e.result(), -5);
}

} // namespace
} // namespace heyu
