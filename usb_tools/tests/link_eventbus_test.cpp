/*
 * Checks how the global event bus delivers: later from the event loop, in the order fired, and
 * only to listeners of the event's type or to those that take everything. Each test subscribes
 * lambdas under a QObject owner, fires events, and calls drain() to let the queued deliveries run
 * before it looks at the counters. The bus is one instance for the whole process, so the fixture
 * resets it on both sides of each test. Owners matter as much as events here, because destroying
 * one must end its subscriptions even while an event is pending.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <vector>

#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {

// Turns the loop a fixed ten times without waiting for anything. One pass may not be enough, since
// a handler can fire a further event that is delivered later.
void drain()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class LinkEventBus : public ::testing::Test
{
protected:
    void SetUp() override { bus().resetForTests(); }
    void TearDown() override { bus().resetForTests(); }
    static GlobalEventBus& bus() { return GlobalEventBus::instance(); }
};

} // namespace

TEST_F(LinkEventBus, DeliveryIsDeferredOrderedAndTyped)
{
    QObject owner;
    std::vector<int> notices;
    int progress = 0;
    std::vector<QString> texts;
    bus().on<VNMessageNoticeEvent>(&owner, [&](const VNMessageNoticeEvent& e) { notices.push_back(e.address); });
    bus().on<VNMessageProcessEvent>(&owner, [&](const VNMessageProcessEvent&) { ++progress; });
    bus().on<QString>(&owner, [&](const QString& t) { texts.push_back(t); });

    bus().fire(VNMessageNoticeEvent(1));
    // A plain string literal reaches the QString listeners, so text events need no event type of
    // their own.
    bus().fire("slotTime");
    bus().fire(VNMessageNoticeEvent(2));
    bus().fire(VNMessageProcessEvent{1, 2, 3});
    bus().fire(VNMessageNoticeEvent(3));
    // No loop has run yet, so a count here would mean that fire() calls its listeners directly.
    EXPECT_TRUE(notices.empty()) << "delivery waits for the event loop";

    drain();
    EXPECT_EQ(notices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("slotTime")}));
}

TEST_F(LinkEventBus, AnEventFiredInsideAHandlerArrivesAfterItReturns)
{
    QObject owner;
    std::vector<QString> order;
    bus().on<VNMessageNoticeEvent>(&owner, [&](const VNMessageNoticeEvent& e) {
        // Start and end are both recorded to expose nesting: a bus that delivered at once would
        // give start 1, start 2, end 2, end 1.
        order.push_back(QStringLiteral("start %1").arg(e.address));
        if (e.address == 1)
            bus().fire(VNMessageNoticeEvent(2));
        order.push_back(QStringLiteral("end %1").arg(e.address));
    });
    bus().fire(VNMessageNoticeEvent(1));
    drain();
    EXPECT_EQ(order, (std::vector<QString>{"start 1", "end 1", "start 2", "end 2"}));
}

TEST_F(LinkEventBus, SubscriptionsMadeAfterAFireMissIt)
{
    QObject owner;
    int seen = 0;
    bus().fire(VNMessageNoticeEvent(1));
    // Subscribed while the first event is still pending. A bus that looked for listeners only at
    // delivery would count it and make seen 1.
    bus().on<VNMessageNoticeEvent>(&owner, [&](const VNMessageNoticeEvent&) { ++seen; });
    drain();
    EXPECT_EQ(seen, 0);
    bus().fire(VNMessageNoticeEvent(2));
    drain();
    EXPECT_EQ(seen, 1);
}

TEST_F(LinkEventBus, TwoSubscriptionsOfOneOwnerBothReceive)
{
    QObject owner;
    int a = 0, b = 0, all = 0;
    bus().on<VNDeviceStateChangeEvent>(&owner, [&](const VNDeviceStateChangeEvent&) { ++a; });
    bus().on<VNDeviceStateChangeEvent>(&owner, [&](const VNDeviceStateChangeEvent&) { ++b; });
    bus().onAll(&owner, [&](const VNBusEvent&) { ++all; });
    bus().fire(VNDeviceStateChangeEvent{ConnectionStatus::connecting});
    bus().fire("ChangePatch");
    drain();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // The catch-all listener gets the state event and the text, one call each, although a and b
    // see only the state event.
    EXPECT_EQ(all, 2);
}

TEST_F(LinkEventBus, ADestroyedSubscriberIsNeverCalled)
{
    auto owner = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    int calls = 0;
    bus().on<VNMessageNoticeEvent>(owner.get(), [&](const VNMessageNoticeEvent&) { ++calls; });
    // The first listener deletes the second while the same event is delivered.
    bus().on<VNMessageNoticeEvent>(owner.get(), [&](const VNMessageNoticeEvent&) { second.reset(); });
    // Registered last, so the listener that destroys second runs before this one. Being reached at
    // all is the failure.
    bus().on<VNMessageNoticeEvent>(second.get(), [&](const VNMessageNoticeEvent&) { ADD_FAILURE(); });

    bus().fire(VNMessageNoticeEvent(1));
    drain();
    EXPECT_EQ(calls, 1);

    bus().fire(VNMessageNoticeEvent(2)); // pending while its subscriber dies
    owner.reset();
    drain();
    EXPECT_EQ(calls, 1);
    // Destroying the owners has removed all three subscriptions from the bus, not just silenced
    // them.
    EXPECT_EQ(bus().subscriptionCount(), 0);
}

TEST_F(LinkEventBus, CancelAndFailingHandlers)
{
    QObject owner;
    int calls = 0;
    // on() returns an id that cancels this one subscription; the owner's other listeners stay.
    const auto id = bus().on<VNMessageNoticeEvent>(&owner, [&](const VNMessageNoticeEvent&) { ++calls; });
    bus().on<VNMessageNoticeEvent>(&owner, [](const VNMessageNoticeEvent&) { throw std::runtime_error("boom"); });
    int after = 0;
    bus().on<VNMessageNoticeEvent>(&owner, [&](const VNMessageNoticeEvent&) { ++after; });
    bus().fire(VNMessageNoticeEvent(1));
    drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(after, 1) << "a throwing listener does not starve the next";
    bus().cancel(id);
    bus().fire(VNMessageNoticeEvent(2));
    drain();
    EXPECT_EQ(calls, 1);
    // Firing with nobody listening is harmless.
    bus().resetForTests();
    bus().fire(VNMessageNoticeEvent(3));
    drain();
    // An event without listeners must not stay behind in the queue.
    EXPECT_EQ(bus().pendingCount(), 0);
}

// The application object supplies the event loop that drain() turns, so it has to exist before the
// tests run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
