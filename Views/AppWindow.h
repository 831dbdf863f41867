#pragma once

#include <QWidget>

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

    // Shapes and shows the window: 1300 x 740 centred with that minimum, then the
    // stored size keeping the top-left corner; fixed in size while `resizable` is false.
    void showAtStoredSize(const QSize& stored, bool resizable);
    // The size the window grows to: the stored size, never below the design
    // size, and never past the screen's available area (a stored size larger
    // than any screen would otherwise make a window nothing can show).
    static QSize startSize(const QSize& stored, const QSize& design, const QSize& available);
    // Where the grown window's top-left corner goes: where it stands, moved up
    // and left only as far as needed to keep the window on the available area.
    static QPoint startPosition(const QPoint& topLeft, const QSize& size, const QRect& available);
    void setResizable(bool resizable);
    bool isResizable() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* m_surface;
    RouteHost* m_routes;
    ConnectPage* m_page;
    QWidget* m_root;
};
