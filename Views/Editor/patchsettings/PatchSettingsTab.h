#pragma once

#include <QWidget>

class QLabel;

// A tab of the patch settings dialog. It hears every notice of the unit while it
// lives (the subscription ends with it) and rebuilds from the current preset: at
// most once per turn of the event loop however many notices arrive, and only
// while shown; a hidden tab rebuilds when it is shown again.
class PatchSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit PatchSettingsTab(QWidget* parent = nullptr);

    // Asks for a rebuild (coalesced, deferred while hidden).
    void scheduleRebuild();
    // Rebuilds now.
    void rebuildNow();
    int rebuildCount() const { return m_rebuilds; }

protected:
    virtual void rebuild() = 0;
    // A grey bold title over a column of rows, its text translated from `key`.
    static QLabel* columnHeader(const QString& key, QWidget* parent);
    void showEvent(QShowEvent* e) override;

private:
    bool m_pending = false;
    bool m_stale = false;
    int m_rebuilds = 0;
};
