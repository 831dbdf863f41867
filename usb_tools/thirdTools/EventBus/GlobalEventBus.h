#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <vector>

#include "usb_tools/thirdTools/EventBus/VNBusEvent.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

// The application-wide publish/subscribe bus.
//
// Delivery is deferred: fire() returns at once and every subscription that
// existed at that moment receives the event later, from the UI thread's event
// loop, in firing order. A subscription made with a context object ends when
// that object is destroyed, so a handler never runs on a deleted subscriber.
//
//   GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) { ... });
//   GlobalEventBus::instance().fire(VNMessageNoticeEvent(address));
//   GlobalEventBus::instance().fire("slotTime");   // plain texts travel as QString
class GlobalEventBus : public QObject
{
    Q_OBJECT

public:
    using SubscriptionId = quint64;
    using AnyHandler = std::function<void(const VNBusEvent&)>;

    static GlobalEventBus& instance();
    static GlobalEventBus& getInstance() { return instance(); }
    static GlobalEventBus& _getInstance() { return instance(); }

    template <class T>
    void fire(T event)
    {
        post(VNBusEvent::make<T>(std::move(event)));
    }
    void fire(const char* text) { fire(QString::fromUtf8(text)); }

    // Subscribes to events of exactly type T. context may be null only for
    // subscribers that cancel themselves.
    template <class T, class F>
    SubscriptionId on(QObject* context, F handler)
    {
        return subscribe(std::type_index(typeid(T)), context,
                         [h = std::move(handler)](const VNBusEvent& e) {
                             if (const T* value = e.as<T>())
                                 h(*value);
                         });
    }

    // Subscribes to every fired object, texts included.
    SubscriptionId onAll(QObject* context, AnyHandler handler);

    void cancel(SubscriptionId id);

    int subscriptionCount() const;
    int pendingCount() const;

    // Drops every subscription and every event not yet delivered.
    void resetForTests();

private:
    GlobalEventBus();

    struct Subscription
    {
        SubscriptionId id = 0;
        std::optional<std::type_index> type;
        bool hasContext = false;
        QPointer<QObject> context;
        AnyHandler handler;
        bool active = true;
    };

    struct Pending
    {
        VNBusEvent event;
        SubscriptionId lastSubscription;
        quint64 generation;
    };

    SubscriptionId subscribe(std::optional<std::type_index> type, QObject* context, AnyHandler handler);
    void post(VNBusEvent event);
    void deliverNext();
    void prune();

    std::vector<std::shared_ptr<Subscription>> m_subscriptions;
    std::atomic<SubscriptionId> m_nextId{1};

    mutable std::mutex m_queueLock;
    std::deque<Pending> m_queue;
    quint64 m_generation = 0;
    int m_delivering = 0;
};
