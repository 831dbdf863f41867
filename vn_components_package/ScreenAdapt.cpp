/*
 * Turns sizes given on the design canvas into sizes for a window, and reruns a callback when that
 * window is resized. The scale functions without a window argument read one shared size, set
 * through setWindowSize. A follower hands its callback the size of the widget's own window
 * instead, and uses the shared size while the widget is itself the top level.
 */
#include "vn_components_package/ScreenAdapt.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {
QSize g_window(1300, 740);

// Watches the widget for the window it sits in and that window for resizes.
class WindowFollower : public QObject {
public:
    // Being a child of the widget, the follower ends with it. The callback already runs once in
    // here, so whatever it uses must be ready before follow is called.
    WindowFollower(QWidget* widget, std::function<void(const QSize&)> apply)
        : QObject(widget)
        , m_widget(widget)
        , m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        watchWindow();
        applyNow();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_widget && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)) {
            watchWindow();
            // Showing the widget again at an unchanged window size does not rerun the callback.
            if (windowSize() != m_applied)
                applyNow();
        } else if (o == m_window && e->type() == QEvent::Resize && o != m_widget) {
            applyNow();
        }
        return false;
    }

private:
    // The size of the window the widget is in; before it is in one, the
    // application window's size.
    QSize windowSize() const { return m_window && m_window != m_widget ? m_window->size() : g_window; }
    void applyNow()
    {
        m_applied = windowSize();
        m_apply(m_applied);
    }
    void watchWindow()
    {
        QWidget* w = m_widget->window();
        if (w == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = w;
        if (m_window && m_window != m_widget)
            m_window->installEventFilter(this);
    }

    QWidget* m_widget;
    QPointer<QWidget> m_window;
    std::function<void(const QSize&)> m_apply;
    QSize m_applied;
};
} // namespace

void ScreenAdapt::follow(QWidget* widget, std::function<void(const QSize& window)> apply)
{
    if (widget && apply)
        new WindowFollower(widget, std::move(apply));
}

void ScreenAdapt::setWindowSize(const QSize& size)
{
    // A size with a zero or negative side is ignored and the last one stays.
    if (size.width() > 0 && size.height() > 0)
        g_window = size;
}

QSize ScreenAdapt::windowSize() { return g_window; }

double ScreenAdapt::w(double designWidth) { return w(designWidth, g_window); }

double ScreenAdapt::h(double designHeight) { return h(designHeight, g_window); }

double ScreenAdapt::w(double designWidth, const QSize& window) { return designWidth * window.width() / 1300.0; }

double ScreenAdapt::h(double designHeight, const QSize& window)
{
    // A window 600 high counts as 700, so 74 design units give 74 * 700 / 740 = 70.
    return designHeight * std::max(window.height(), 700) / 740.0;
}

double ScreenAdapt::sp(double designTextSize) { return w(designTextSize); }
