/*
 * Lays the child out without margins, so the wrapper adds no space; the layout makes a non-null
 * child this widget's own, to be destroyed with it.
 */
#include "Widgets/controls/KeepAliveWrapper.h"

#include <QVBoxLayout>

KeepAliveWrapper::KeepAliveWrapper(bool keepAlive, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_keepAlive(keepAlive)
    , m_child(child)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child)
        l->addWidget(child);
}
