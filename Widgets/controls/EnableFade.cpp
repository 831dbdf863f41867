/*
 * Runs a timeline between 0 and 1 and repaints the widget whenever it changes, driven by the
 * widget's own enabled events or by its owner through follow().
 */
#include "Widgets/controls/EnableFade.h"

#include <QEvent>
#include <QWidget>

AnimationSpec EnableFade::spec()
{
    AnimationSpec s;
    s.durationMs = kMs;
    s.curve = {QEasingCurve::Linear};
    return s;
}

EnableFade::EnableFade(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
    , m_run(new AnimationTimeline(spec(), this))
{
    m_run->jumpTo(widget->isEnabled() ? 1 : 0);
    connect(m_run, &AnimationTimeline::changed, widget, qOverload<>(&QWidget::update));
    widget->installEventFilter(this);
}

bool EnableFade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::EnabledChange)
        m_run->runTo(m_widget->isEnabled());
    return QObject::eventFilter(watched, event);
}

void EnableFade::follow(bool enabled, bool animated)
{
    if (!animated) {
        m_run->jumpTo(enabled ? 1 : 0);
        return;
    }
    // A run already heading for the wanted end isn't started again; one that stopped short of it
    // is.
    if (m_run->target() != (enabled ? 1.0 : 0.0) || (!m_run->isRunning() && m_run->value() != (enabled ? 1.0 : 0.0)))
        m_run->runTo(enabled);
}
