#include "Widgets/controls/VNUnderLineListTile.h"

#include "Widgets/controls/VnDivider.h"

#include <QMouseEvent>
#include <QVBoxLayout>

VNUnderLineListTile::VNUnderLineListTile(QWidget* content, bool underline, std::function<void()> onTap,
                                         QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_onTap(std::move(onTap))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4 + 8);
    outer->setSpacing(0);
    if (content)
        outer->addWidget(content);
    outer->addSpacing(14);
    if (underline) {
        m_divider = new VnDivider(Qt::Horizontal, QColor::fromRgba(0xFF222222), this);
        outer->addWidget(m_divider);
    }
}

void VNUnderLineListTile::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(e);
}
