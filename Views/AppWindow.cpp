/*
 * Builds the editor's top window and controls its size on screen. The constructor stacks a route
 * host on a plain surface and makes the connect page, wrapped in the provider of the effect chain
 * model, its home route. Showing the window is a separate step: showAtStoredSize fits the stored
 * size to the screen, grows the hidden window to it and only then shows it. Each resize reaches
 * ScreenAdapt before the pages are laid out, so they measure themselves against the new size.
 */
#include "Views/AppWindow.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Views/Connection/ConnectPage.h"
#include "provider/EffectChainProvider.h"
#include "provider/Provider.h"
#include "provider/AppNavigator.h"
#include "res/AppPreferences.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {
// Passes a new window size on to ScreenAdapt before the window's layout places
// the pages: an event filter runs ahead of both the layout and resizeEvent, so
// every page that lays itself out again reads the new size, not the last one.
class ScreenAdaptFeed : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The filter's parent is the window it watches, so resizes of other objects are ignored.
        // Returning false lets the event go on to the layout and to resizeEvent.
        if (e->type() == QEvent::Resize && o == parent())
            ScreenAdapt::setWindowSize(static_cast<QResizeEvent*>(e)->size());
        return false;
    }
};
} // namespace

AppWindow::AppWindow(QWidget* parent)
    : QWidget(parent)
{
    installEventFilter(new ScreenAdaptFeed(this));
    setWindowTitle(QStringLiteral("KX-264"));
    setObjectName(QStringLiteral("AppWindow"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF050505));
    setPalette(pal);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("routeSurface"));
    lay->addWidget(m_surface);
    m_routes = new RouteHost(m_surface);
    m_page = new ConnectPage;
    // The root provides the chain's view model to every page below it.
    m_root = new Provider<EffectChainProvider>([] { return std::make_unique<EffectChainProvider>(); },
                                              &EffectChainProvider::changed, m_page);
    m_root->setObjectName(QStringLiteral("effectChainRoot"));
    m_routes->setHome(m_root);
    AppNavigator::setHost(m_routes);
    connect(m_page, &ConnectPage::tipsClosed, this, [this] { setResizable(true); });
    resize(AppPreferences::kDesignWidth, AppPreferences::kDesignHeight);
}

EffectChainProvider* AppWindow::effectChain() const
{
    // The cast holds because the constructor is the only place that sets m_root, and it creates
    // exactly this type.
    return static_cast<Provider<EffectChainProvider>*>(m_root)->typedModel();
}

AppWindow::~AppWindow()
{
    // Another window may have registered its own host since, and that one must not be cleared.
    if (AppNavigator::host() == m_routes)
        AppNavigator::setHost(nullptr);
}

// Starts from the design size centred on the primary screen, then works out the final size and
// corner. With no screen the stored size is used, raised to the design size where smaller.
void AppWindow::showAtStoredSize(const QSize& stored, bool resizable)
{
    const QSize design(AppPreferences::kDesignWidth, AppPreferences::kDesignHeight);
    // A maximized, minimized or full screen state would override the sizes set below.
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    setMinimumSize(design);
    resize(design);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(design.width() / 2, design.height() / 2));
    }
    QPoint topLeft = pos();
    QSize target = stored.expandedTo(design);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        target = startSize(stored, design, screen->availableGeometry().size());
        topLeft = startPosition(topLeft, target, screen->availableGeometry());
    }
    // Captures by value, because after an animation it runs long after this method has returned.
    // The resize comes before setResizable, which fixes the window at whatever size it has then.
    const auto finish = [this, topLeft, target, resizable] {
        resize(target);
        move(topLeft);
        show();
        raise();
        activateWindow();
        setResizable(resizable);
        Q_EMIT shownAtStoredSize();
    };
    // A second call during a growth drops the running timeline along with its connections, so the
    // two cannot pull at the size together.
    delete m_growth;
    if (target == design) {
        finish();
        return;
    }
    // Grows from the design size to the stored one, keeping the top-left corner;
    // the window shows once it has grown.
    m_growth = new AnimationTimeline(growSpec(), this);
    connect(m_growth, &AnimationTimeline::changed, this, [this, design, target, topLeft](double v) {
        resize(grownSize(design, target, v));
        move(topLeft);
    });
    connect(m_growth, &AnimationTimeline::finished, this, [this, finish] {
        // This runs inside the timeline's own signal, so deletion is deferred. Clearing the
        // pointer keeps a later call from deleting it again.
        m_growth->deleteLater();
        m_growth = nullptr;
        finish();
    });
    m_growth->forward();
}

AnimationSpec AppWindow::growSpec() { return AnimationSpec{kGrowMs, AnimationCurve{QEasingCurve::Linear}}; }

// Growing from 1000 to 1600 wide, v = 0.25 gives 1150. The clamp makes v = 1 land exactly on the
// target even if a curve overshoots.
QSize AppWindow::grownSize(const QSize& from, const QSize& to, double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return {from.width() + int(std::lround((to.width() - from.width()) * v)),
            from.height() + int(std::lround((to.height() - from.height()) * v))};
}

// With a 1000 x 700 design and 1920 x 1040 available, a stored 2500 x 500 gives 1920 x 700. The
// design size wins over a smaller screen, and an invalid screen size gives the design size.
QSize AppWindow::startSize(const QSize& stored, const QSize& design, const QSize& available)
{
    const QSize room = available.isValid() ? available.expandedTo(design) : design;
    return stored.expandedTo(design).boundedTo(room);
}

// Shifts the window just far enough to fit. For a screen 1920 wide starting at 0 and a window 1600
// wide, a left edge of 460 moves to 320. The + 1 is there because QRect::right() is the last
// column inside. If the window is larger than the screen, the outer max keeps its top-left corner
// visible.
QPoint AppWindow::startPosition(const QPoint& topLeft, const QSize& size, const QRect& available)
{
    if (!available.isValid())
        return topLeft;
    const int x = std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - size.width()));
    const int y = std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void AppWindow::setResizable(bool resizable)
{
    // A fixed size sets the minimum and maximum alike, so both limits have to be reset to make the
    // window resizable again.
    if (resizable) {
        setMinimumSize(AppPreferences::kDesignWidth, AppPreferences::kDesignHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

// Derived from the size limits, with no flag of its own, so it also reflects limits set elsewhere.
bool AppWindow::isResizable() const { return minimumSize() != maximumSize(); }

void AppWindow::resizeEvent(QResizeEvent* e)
{
    ScreenAdapt::setWindowSize(e->size());
    QWidget::resizeEvent(e);
}
