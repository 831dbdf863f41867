#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Widgets/popups/ContextMenuPlacement.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/MotionLook.h"

class AnimationTimeline;
class MotionEffect;
class QScrollArea;
class QVBoxLayout;
class Route;
class RouteHost;
class ContextMenu;

// Builds the entries of a menu at the moment it opens. Entries close the menu through
// the menu they are given (its own handle), never by closing whatever route is on top.
using ContextMenuBuilder = std::function<QList<QWidget*>(ContextMenu& menu)>;

// The card a menu's entries lie on: 170 wide on 0xFF1D1E1F unless a menu asks otherwise.
struct ContextMenuCard {
    int width = ContextMenuPlacement::kWidth;
    QColor colour = QColor::fromRgba(0xFF1D1E1F);
};

// A menu at the pointer, on a transparent route inside the window. It sizes itself to
// its entries, measuring each one once after its first layout, and stays inside the
// window (see ContextMenuPlacement). A press outside it closes it.
class ContextMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeInMs = 150;
    static constexpr int kFadeOutMs = 75;
    static constexpr int kResizeMs = 75;

    // Opening and closing: a fade with a slight scale up from the pointer, 150 ms in
    // and 75 ms out; a change of the menu's rectangle as measurements arrive: 75 ms.
    static AnimationSpec transitionSpec();
    static AnimationSpec resizeSpec();
    // The look at transition value v (0 closed, 1 open); `origin` is the pointer
    // within the menu, as fractions of its size.
    static MotionLook lookAt(double v, QPointF origin);

    using Card = ContextMenuCard;

    // Opens a menu at `windowPos` (coordinates of the host's surface). Returns the menu,
    // owned by its route, or null when there is no host to open it on.
    static ContextMenu* showContextMenu(QPoint windowPos, const ContextMenuBuilder& builder, RouteHost* host,
                                        const Card& card = Card());

    // Closes this menu's own route; a dialog opened since stays open.
    void closeMenu();
    bool isOpen() const { return !m_route.isNull(); }
    Route* route() const { return m_route.data(); }

    QPoint position() const { return m_position; }
    QList<QWidget*> entries() const;
    // Measured height per entry, -1 while an entry is not yet measured.
    QList<int> storedHeights() const;
    // Where the menu belongs in a window of the given size, with what is measured now.
    QRect targetRect(QSize window) const;
    QScrollArea* list() const { return m_list; }
    // The rectangle shown now: the target, or on the way to it while it changes.
    QRect shownRect(QSize window) const;
    AnimationTimeline* transition() const { return m_transition; }
    AnimationTimeline* resizing() const { return m_resize; }
    // The look the menu is drawn with now (plain once it has opened).
    MotionLook currentLook() const;

Q_SIGNALS:
    void measured();
    void closed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ContextMenu(QPoint windowPos, RouteHost* host, const Card& card);
    void addEntries(const QList<QWidget*>& entries);
    void measure();
    void fadeIn();
    void playExit();
    QPointF pointerOrigin() const;

    QPoint m_position;
    Card m_card;
    RouteHost* m_host;
    QPointer<Route> m_route;
    QScrollArea* m_list;
    QWidget* m_inner;
    QVBoxLayout* m_column;
    QList<QPointer<QWidget>> m_entries;
    QHash<const QWidget*, int> m_heights;
    AnimationTimeline* m_transition;
    AnimationTimeline* m_resize;
    MotionEffect* m_effect = nullptr;
    QRect m_resizeFrom, m_resizeTo;
};

// One plain text entry: a row that runs its action after closing its menu.
// A disabled one is grey and inert; a red one marks an action that destroys.
class ContextMenuEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    ContextMenuEntry(const QString& text, std::function<void()> action, ContextMenu& menu, bool enabled = true,
                     bool red = false);
    QString text() const { return m_text; }
    bool isEntryEnabled() const { return m_enabled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_text;
    std::function<void()> m_action;
    QPointer<ContextMenu> m_menu;
    bool m_enabled;
    bool m_red;
    bool m_hover = false;
    bool m_pressed = false;
};

// Marks a view as having a context menu: a right-button press, the menu key, or a
// long press with the left button opens a menu built by `builder` at the pointer.
// It lives as long as the view it is attached to.
class ContextMenuArea : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultLongPressMs = 500;

    ContextMenuArea(QWidget* child, ContextMenuBuilder builder, RouteHost* host = nullptr);

    void setLongPressMs(int ms) { m_longPressMs = ms; }
    ContextMenu* lastMenu() const { return m_last.data(); }

Q_SIGNALS:
    void opened(ContextMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openAt(QPoint childPos);

    QWidget* m_child;
    ContextMenuBuilder m_builder;
    QPointer<RouteHost> m_host;
    int m_longPressMs = kDefaultLongPressMs;
    class QTimer* m_longPress;
    QPoint m_pressPos;
    bool m_longPressed = false;  // the press became a long press: its release is the menu's
    QPointer<ContextMenu> m_last;
};
