#pragma once

#include <QPointer>
#include <QWidget>

#include "vn_components_package/AnimationTimeline.h"

class ConnectPage;
class EffectChainProvider;
class RouteHost;

// The editor's window: the connection page as its home, with every dialog, menu and
// toast on the route host inside it.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrowMs = 150;

    explicit AppWindow(QWidget* parent = nullptr);
    ~AppWindow() override;

    ConnectPage* connectPage() const { return m_page; }
    RouteHost* routes() const { return m_routes; }
    // The effect chain's view model, made once by the root and shared with every page.
    EffectChainProvider* effectChain() const;

    // Shapes and shows the window: 1300 x 740 centred with that minimum, then
    // grows to the stored size on the shared timeline keeping the top-left
    // corner, and once grown shows, raises and focuses it; fixed in size while
    // `resizable` is false. Returns at once: nothing waits for the growth.
    void showAtStoredSize(const QSize& stored, bool resizable);
    // The growth: its duration and curve; its end state is the start size.
    static AnimationSpec growSpec();
    // The size at the curved value `v` (0..1) of a growth from `from` to `to`.
    static QSize grownSize(const QSize& from, const QSize& to, double v);
    // The growth while it runs (null before, and once it has ended).
    AnimationTimeline* growth() const { return m_growth; }
    // The size the window grows to: the stored size, never below the design
    // size, and never past the screen's available area (a stored size larger
    // than any screen would otherwise make a window nothing can show).
    static QSize startSize(const QSize& stored, const QSize& design, const QSize& available);
    // Where the grown window's top-left corner goes: where it stands, moved up
    // and left only as far as needed to keep the window on the available area.
    static QPoint startPosition(const QPoint& topLeft, const QSize& size, const QRect& available);
    void setResizable(bool resizable);
    bool isResizable() const;

Q_SIGNALS:
    // The show step is over: the window has its stored size and is shown.
    void shownAtStoredSize();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* m_surface;
    RouteHost* m_routes;
    ConnectPage* m_page;
    QWidget* m_root;
    QPointer<AnimationTimeline> m_growth;
};
