#include "Views/Global/EQ/EQCurveView.h"

#include "dialog/DialogFrame.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

#include <QLabel>
#include <QPainter>

namespace {
const char* const kBackground = "assets/image/global/globalEQ.png";
}

EQCurveView::EQCurveView(const VNGlobalEQGeometry& geometry, QWidget* parent) : QWidget(parent), m_geometry(geometry)
{
    setObjectName(QStringLiteral("eqCurveView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor grey = QColor::fromRgba(0xFF666666);
    auto label = [&](const QString& text, const QRectF& r, const QString& name) {
        QLabel* l = DialogFrame::plainLabel(text, VNFonts::size13, grey, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(r.toAlignedRect());
        return l;
    };
    const QList<QRectF> gains = geometry.gainLabelRects();
    for (int i = 0; i < gains.size(); ++i)
        m_gainLabels << label(VNGlobalEQGeometry::gainLabelTexts().at(i), gains.at(i),
                              QStringLiteral("gainLabel%1").arg(i));
    const QList<QRectF> freqs = geometry.freqLabelRects();
    for (int i = 0; i < freqs.size(); ++i)
        m_freqLabels << label(VNGlobalEQGeometry::freqLabelTexts().at(i), freqs.at(i),
                              QStringLiteral("freqLabel%1").arg(i));
}

void EQCurveView::setValues(const QList<double>& values)
{
    m_painter.emplace(m_geometry.painterWidth(), m_geometry.painterHeight(), values, VNColors::app_main);
    update();
}

QPointF EQCurveView::curveOrigin() const
{
    return m_geometry.curveRect().topLeft();
}

void EQCurveView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    AppImages::paint(p, QString::fromLatin1(kBackground), m_geometry.backgroundRect(), QColor(), false);
    if (!m_painter)
        return;
    const QRectF r = m_geometry.curveRect();
    p.translate(r.topLeft());
    m_painter->paint(p, r.size());
}
