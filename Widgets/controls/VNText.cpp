#include "Widgets/controls/VNText.h"

#include "res/VNFonts.h"

#include <QPainter>

VNText::VNText(const QString& text, const QFont& style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(style);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont VNText::defaultStyle()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(14);
    f.setWeight(QFont::Normal);
    return f;
}

void VNText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString VNText::shownText() const { return fontMetrics().elidedText(m_text, Qt::ElideRight, width()); }

QSize VNText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void VNText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}
