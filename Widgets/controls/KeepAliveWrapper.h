#pragma once

#include <QPointer>
#include <QWidget>

// Shows its child unchanged. Widgets scrolled out of view are never destroyed
// here, so keeping the child alive only means never letting go of it while
// keepAlive is set: an owner asks releasable() before recycling it.
class KeepAliveWrapper : public QWidget
{
    Q_OBJECT
public:
    KeepAliveWrapper(bool keepAlive, QWidget* child, QWidget* parent = nullptr);

    bool keepAlive() const { return m_keepAlive; }
    bool releasable() const { return !m_keepAlive; }
    QWidget* child() const { return m_child; }

private:
    bool m_keepAlive;
    QPointer<QWidget> m_child;
};
