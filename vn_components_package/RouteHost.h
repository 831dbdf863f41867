#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class RouteHost;

// One route above the home page: a full-window layer holding a dialog, a menu or a
// pushed page. It paints its barrier colour and takes every pointer event that its
// content does not, so the pages below cannot be reached while it is up.
class Route : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor barrier = QColor(0, 0, 0, 128);
        bool barrierDismissible = true;  // a press on the barrier closes the route
        bool refuseBack = false;         // the back (Escape) request is refused
        // Where the content sits, given the route's size; centred when unset. Menus and
        // pop-ups use it to stay at their anchor as the window changes size.
        std::function<QRect(const QSize&)> placement;
    };

    Route(RouteHost* host, QWidget* content, const Options& options);

    QWidget* content() const { return m_content; }
    const Options& options() const { return m_options; }

    // Places the content again (after its wanted rectangle changed).
    void relayout() { layoutContent(); }

    // Runs once after the route has gone, whichever way it was closed.
    void setOnClosed(std::function<void()> fn) { m_onClosed = std::move(fn); }

Q_SIGNALS:
    // The route is closing and still shown (its exit can take its picture now).
    void aboutToClose();
    void closed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class RouteHost;
    void finish();
    void layoutContent();

    RouteHost* m_host;
    QPointer<QWidget> m_content;
    // What had the keyboard focus when the route opened: it gets it back when
    // the route closes on top.
    QPointer<QWidget> m_focusBefore;
    Options m_options;
    std::function<void()> m_onClosed;
    bool m_pressedOnBarrier = false;
};

// The window's navigator: a stack of routes over the home page, plus a toast layer
// above them all. Everything lives inside the window, so a screenshot shows it and
// "close the top route" / "close every route above the first" act on this stack.
class RouteHost : public QObject {
    Q_OBJECT
public:
    // Routes fill `surface` (the window's content area) and follow its size.
    explicit RouteHost(QWidget* surface);
    ~RouteHost() override;

    QWidget* surface() const { return m_surface; }

    // The home page: fills the surface below every route.
    void setHome(QWidget* home);
    QWidget* home() const { return m_home; }

    // Shows content centred on a new route. The content is reparented to the route.
    Route* push(QWidget* content, const Route::Options& options);

    // Closes the top route; false when only the home page is left.
    bool pop();
    // The back request: closes the top route unless it refuses going back.
    bool maybePop();
    // Closes every route but `keep` (when given), leaving the home page.
    void popUntilFirst(Route* keep = nullptr);
    // Closes one given route wherever it is in the stack.
    void remove(Route* route);

    int routeCount() const { return m_routes.size(); }
    Route* topRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }

    // A layer above every route that lets pointer events through (toasts).
    QWidget* overlayLayer() const { return m_overlay; }

Q_SIGNALS:
    void routesChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutLayers();
    void restack();
    // Before a top route goes: the focus returns to where it was when the route
    // opened, or to the new top route; never on along the tab chain to some
    // unrelated widget of the page below.
    void handFocusBack(Route* leaving);

    QPointer<QWidget> m_surface;
    QPointer<QWidget> m_home;
    QWidget* m_overlay = nullptr;
    QList<Route*> m_routes;
};
