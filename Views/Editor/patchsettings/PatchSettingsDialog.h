#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "vn_components_package/RouteHost.h"

class PatchSettingsTab;
class PatchTabBar;

// The patch settings dialog: 1000 by 450 on a route of the window, title, close
// button, one tab button per view (footswitch, quick access, one per pedal).
// Every view is made when the dialog opens and ends with it; only the selected
// one is shown.
class PatchSettingsDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog on the route host of the context's window (a tap outside
    // closes it). Null without a window.
    static PatchSettingsDialog* open(QWidget* context);
    // The dialog on screen, if any.
    static PatchSettingsDialog* current();

    explicit PatchSettingsDialog(QWidget* parent = nullptr);
    ~PatchSettingsDialog() override;

    int selectedTab() const { return m_selected; }
    void selectTab(int index);
    // Titles (untranslated) and views of the tabs, in tab order.
    const QStringList& getTabWidgetsNames() const { return m_names; }
    const QList<PatchSettingsTab*>& getTabWidgets() const { return m_tabs; }
    PatchTabBar* tabBar() const { return m_bar; }
    QRect closeRect() const;
    Route* route() const { return m_route; }
    // Closes the dialog by its own route handle.
    void close();

    static constexpr int kTitleHeight = 44;
    static constexpr int kTabTop = 44;
    static constexpr int kTabHeight = 36;
    static constexpr int kBodyTop = kTabTop + kTabHeight + 6;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QStringList m_names;
    QList<PatchSettingsTab*> m_tabs;
    PatchTabBar* m_bar = nullptr;
    int m_selected = 0;
    bool m_pressOnClose = false;
    QPointer<Route> m_route;
    QPointer<RouteHost> m_host;
};

// The row of tab buttons, spread evenly over its width.
class PatchTabBar : public QWidget {
    Q_OBJECT
public:
    PatchTabBar(const QStringList& keys, std::function<void(int)> onSelect, QWidget* parent);
    QRect buttonRect(int index) const;
    void setSelected(int index);
    int count() const { return int(m_keys.size()); }

    static constexpr quint32 kSelectedFill = 0xFF333333;
    static constexpr quint32 kIdleFill = 0xFF1A1A1A;
    static constexpr quint32 kIdleText = 0xFF666666;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int indexAt(const QPoint& p) const;
    QStringList m_keys;
    std::function<void(int)> m_onSelect;
    int m_selected = 0;
    int m_pressed = -1;
};
