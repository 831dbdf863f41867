#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class EffectChainProvider;
#include "vn_components_package/RouteHost.h"

// The editor's reactions to the unit that do not need the page on screen. Made
// once beside the chain provider, so that however often the page is shown every
// notice is handled exactly once.
class EditorReactions : public QObject {
    Q_OBJECT
public:
    static constexpr int kFollowUpMs = 1000;

    explicit EditorReactions(EffectChainProvider* provider);

    // The one instance of a provider, made on first call.
    static EditorReactions* ensure(EffectChainProvider* provider);

    // The overload caution now on screen, if any.
    Route* caution() const { return m_caution.data(); }
    // Whether the editor page is shown: the caution only shows over it.
    void setPageShown(bool shown) { m_pageShown = shown; }

    // Nominal delays, scaled by tests.
    void setFollowUpMs(int ms) { m_followUpMs = ms; }

private:
    void onNotice(quint32 address, int status);
    void stopFollowUps();

    EffectChainProvider* m_provider;
    QPointer<Route> m_caution;
    QTimer m_drum;
    QTimer m_list;
    int m_followUpMs = kFollowUpMs;
    bool m_pageShown = false;
};
