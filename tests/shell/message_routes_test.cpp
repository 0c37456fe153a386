// The one place window messages are decoded: each parameter arrives with its own type and value,
// a handler's result goes back to the sender, and whatever no row takes is left to the window.
#include "ui/message_routes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <climits>
#include <string>
#include <vector>

namespace heyu::test {
namespace {

// Sends messages to a QObject with a route table, then checks the text its handlers log, the value
// the sender gets back and whether the event fell through. Target's event() offers every event to
// the table first; a matching handler appends to `taken`, and only unmatched events reach QObject.
// Each test builds its own Target, so `taken` and `passedOn` start empty and false.
enum class Signed : int { Minus = -1, Zero = 0, One = 1 };

enum : int {
    kCounts = 2001,
    kSigned = 2002,
    kPair = 2003,
    kNothing = 2004,
    kPartly = 2005,
    kUnrouted = 2006
};

// Declared ahead because the route table inside the class names TakeFirstOnly; a reference
// parameter needs no complete type.
class Target;
// A handler whose own second parameter does not come from the message.
void TakeFirstOnly(Target& target, int id);

class Target : public QObject {
public:
    Target() : m_registration(this) {}
    // The body runs before members and the QObject base are destroyed, so the registration ends
    // while event() still resolves to this class.
    ~Target() override { m_registration.reset(); }
    WindowHandle handle() const { return m_registration.handle(); }

    std::vector<std::string> taken;
    bool passedOn = false;

protected:
    bool event(QEvent* e) override {
        static constexpr MessageRoute<Target> kRoutes[] = {
            Route<kCounts, &Target::OnCounts>(), Route<kSigned, &Target::OnSigned>(),
            Route<kPair, &Target::OnPair>(),     Route<kNothing, &Target::OnNothing>(),
            Route<kPartly, &TakeFirstOnly>(),
        };
        if (DispatchWindowMessage(*this, e, kRoutes))
            return true;
        // Latches once set. The cast filters out ordinary Qt events, which also come through here
        // and must not count as a passed-on message.
        passedOn = passedOn || dynamic_cast<WindowMessageEvent*>(e);
        return QObject::event(e);
    }

public:
    void OnCounts(qint64 total, qint64 received) {
        taken.push_back("counts " + std::to_string(total) + " " + std::to_string(received));
    }
    void OnSigned(Signed s) { taken.push_back("signed " + std::to_string(static_cast<int>(s))); }
    int OnPair(int a, int b) {
        taken.push_back("pair " + std::to_string(a) + " " + std::to_string(b));
        // Differs from both arguments, so 41 sent must come back as 42 and an echoed parameter
        // would fail.
        return a + 1;
    }
    void OnNothing() { taken.push_back("nothing"); }

private:
    MessageTargetRegistration m_registration;
};

void TakeFirstOnly(Target& target, int id) {
    // INT_MIN shows that lParam is not used: sending 7, 9 logs "pair 7 -2147483648". OnPair's 8 is
    // dropped, so the sender gets 0.
    target.OnPair(id, INT_MIN);
}

struct RouteRow {
    const char* name;
    int message;
    WPARAM wParam;
    LPARAM lParam;
    const char* taken;
    LRESULT result;
};

class MessageRoutes : public ::testing::TestWithParam<RouteRow> {};

TEST_P(MessageRoutes, DecodeEachParameterAndReturnTheHandlersResult) {
    const RouteRow& row = GetParam();
    Target target;
    EXPECT_EQ(SendMessage(target.handle(), row.message, row.wParam, row.lParam), row.result);
    // Fatal on mismatch, since the next line indexes element 0.
    ASSERT_EQ(target.taken.size(), 1u);
    EXPECT_EQ(target.taken[0], row.taken);
    EXPECT_FALSE(target.passedOn);
}

// 2^40 + 7 = 1099511627783; cut to 32 bits it would be 7, so a narrowing decode shows in the
// logged text.
constexpr qint64 kBeyond32Bits = (qint64{1} << 40) + 7;

INSTANTIATE_TEST_SUITE_P(
    Rows, MessageRoutes,
    ::testing::Values(
        RouteRow{"CountsBeyond32Bits", kCounts, static_cast<WPARAM>(kBeyond32Bits),
                 static_cast<LPARAM>(kBeyond32Bits - 1), "counts 1099511627783 1099511627782", 0},
        RouteRow{"NegativeEnumeration", kSigned, static_cast<WPARAM>(LPARAM{-1}), 0, "signed -1", 0},
        RouteRow{"ZeroEnumeration", kSigned, 0, 0, "signed 0", 0},
        RouteRow{"ResultGoesBack", kPair, 41, -5, "pair 41 -5", 42},
        RouteRow{"NoParameters", kNothing, 9, 9, "nothing", 0},
        RouteRow{"HandlerThatTakesTheWindowFirst", kPartly, 7, 9, "pair 7 -2147483648", 0}),
    [](const ::testing::TestParamInfo<RouteRow>& info) { return std::string(info.param.name); });

TEST(MessageRoutesOther, AMessageNoRowTakesIsLeftToTheWindow) {
    Target target;
    EXPECT_EQ(SendMessage(target.handle(), kUnrouted, 1, 2), 0);
    EXPECT_TRUE(target.taken.empty());
    EXPECT_TRUE(target.passedOn);
}

TEST(MessageRoutesOther, PostedMessagesReachTheirHandlerOnTheTargetsThread) {
    Target target;
    ASSERT_TRUE(PostMessage(target.handle(), kSigned, 1, 0));
    // No event loop runs in this test, so the posted message is delivered here, on the calling
    // thread, before `taken` is read.
    QCoreApplication::sendPostedEvents(&target);
    ASSERT_EQ(target.taken.size(), 1u);
    EXPECT_EQ(target.taken[0], "signed 1");
}

} // namespace
} // namespace heyu::test
