/*
 * Queues fired events under a lock and hands each to the matching subscribers later, on the thread
 * the bus lives in. post() stamps an event with the newest subscription id and the current
 * generation, then queues one call of deliverNext(), which takes one event and walks a copy of the
 * subscription list. m_queueLock covers the event queue and the generation, not the subscriptions,
 * so subscribing and cancelling belong on the delivery thread.
 */
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QDebug>

#include <algorithm>
#include <exception>

GlobalEventBus& GlobalEventBus::instance()
{
    // The bus is never deleted, so objects torn down at exit can still reach it.
    static GlobalEventBus* bus = new GlobalEventBus();
    return *bus;
}

GlobalEventBus::GlobalEventBus()
{
    // Delivery belongs to the UI thread, whatever thread first asked for the bus.
    if (QCoreApplication::instance() != nullptr)
        moveToThread(QCoreApplication::instance()->thread());
}

GlobalEventBus::SubscriptionId GlobalEventBus::onAll(QObject* context, AnyHandler handler)
{
    return subscribe(std::nullopt, context, std::move(handler));
}

GlobalEventBus::SubscriptionId GlobalEventBus::subscribe(std::optional<std::type_index> type, QObject* context,
                                                         AnyHandler handler)
{
    auto sub = std::make_shared<Subscription>();
    sub->id = m_nextId.fetch_add(1);
    sub->type = type;
    sub->hasContext = context != nullptr;
    sub->context = context;
    sub->handler = std::move(handler);
    m_subscriptions.push_back(sub);
    if (context != nullptr) {
        const SubscriptionId id = sub->id;
        // The lambda holds the id, not the subscription, so this connection does not keep the
        // handler alive.
        connect(context, &QObject::destroyed, this, [this, id] { cancel(id); });
    }
    return sub->id;
}

void GlobalEventBus::cancel(SubscriptionId id)
{
    for (auto& sub : m_subscriptions) {
        if (sub->id == id)
            sub->active = false;
    }
    // During a delivery the entry is only marked inactive, which the walk checks before each call;
    // the outermost deliverNext() prunes afterwards.
    if (m_delivering == 0)
        prune();
}

void GlobalEventBus::prune()
{
    // A null context alone does not mean a dead subscriber, since subscriptions made without one
    // are null too; hasContext tells them apart.
    std::erase_if(m_subscriptions, [](const std::shared_ptr<Subscription>& s) {
        return !s->active || (s->hasContext && s->context.isNull());
    });
}

int GlobalEventBus::subscriptionCount() const
{
    return static_cast<int>(std::count_if(m_subscriptions.begin(), m_subscriptions.end(), [](const auto& s) {
        return s->active && !(s->hasContext && s->context.isNull());
    }));
}

int GlobalEventBus::pendingCount() const
{
    std::lock_guard lock(m_queueLock);
    return static_cast<int>(m_queue.size());
}

void GlobalEventBus::resetForTests()
{
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
        ++m_generation;
    }
    for (auto& sub : m_subscriptions)
        sub->active = false;
    if (m_delivering == 0)
        m_subscriptions.clear();
}

void GlobalEventBus::post(VNBusEvent event)
{
    {
        std::lock_guard lock(m_queueLock);
        // With ids 1 to 3 handed out, m_nextId is 4 and the stamp is 3, so a subscription 4 made
        // before delivery does not get this event.
        m_queue.push_back(Pending{std::move(event), m_nextId.load() - 1, m_generation});
    }
    // One queued call per event keeps delivery in firing order, after the
    // firing code has returned to the event loop.
    QMetaObject::invokeMethod(this, &GlobalEventBus::deliverNext, Qt::QueuedConnection);
}

void GlobalEventBus::deliverNext()
{
    std::optional<Pending> next;
    {
        std::lock_guard lock(m_queueLock);
        if (m_queue.empty())
            return;
        next.emplace(std::move(m_queue.front()));
        m_queue.pop_front();
        if (next->generation != m_generation)
            return;
    }

    // A handler may subscribe, cancel or destroy other subscribers while we
    // walk: work on a snapshot and re-check each entry right before its call.
    const auto snapshot = m_subscriptions;
    // A count rather than a flag, because a handler that runs its own event loop can enter
    // deliverNext() again.
    ++m_delivering;
    for (const auto& sub : snapshot) {
        if (sub->id > next->lastSubscription)
            continue;
        if (!sub->active || (sub->hasContext && sub->context.isNull()))
            continue;
        // An empty type comes from onAll() and matches whatever was fired.
        if (sub->type && *sub->type != next->event.type())
            continue;
        try {
            sub->handler(next->event);
        } catch (const std::exception& e) {
            // One failing listener must not starve the others of this event.
            qWarning("GlobalEventBus: a handler failed: %s", e.what());
        }
    }
    --m_delivering;
    if (m_delivering == 0)
        prune();
}
