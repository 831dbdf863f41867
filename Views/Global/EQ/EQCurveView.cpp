#include "Views/Global/EQ/EQCurveView.h"

#include "Views/Global/EQ/GlobalEQBands.h"
#include "dialog/DialogFrame.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

#include <QLabel>
#include <QEvent>

#include <cstring>
#include <QPainter>

namespace {
const char* const kBackground = "assets/image/global/globalEQ.png";
}

EQCurveView::EQCurveView(const VNGlobalEQGeometry& geometry, QWidget* parent) : QWidget(parent), m_geometry(geometry)
{
    setObjectName(QStringLiteral("eqCurveView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor grey = QColor::fromRgba(0xFF666666);
    auto label = [&](const QString& text, const QString& name) {
        QLabel* l = DialogFrame::plainLabel(text, VNFonts::size13, grey, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    for (int i = 0; i < VNGlobalEQGeometry::gainLabelTexts().size(); ++i)
        m_gainLabels << label(VNGlobalEQGeometry::gainLabelTexts().at(i), QStringLiteral("gainLabel%1").arg(i));
    for (int i = 0; i < VNGlobalEQGeometry::freqLabelTexts().size(); ++i)
        m_freqLabels << label(VNGlobalEQGeometry::freqLabelTexts().at(i), QStringLiteral("freqLabel%1").arg(i));
    placeLabels();
}

void EQCurveView::placeLabels()
{
    const QList<QRectF> gains = m_geometry.gainLabelRects();
    for (int i = 0; i < m_gainLabels.size() && i < gains.size(); ++i)
        m_gainLabels.at(i)->setGeometry(gains.at(i).toAlignedRect());
    const QList<QRectF> freqs = m_geometry.freqLabelRects();
    for (int i = 0; i < m_freqLabels.size() && i < freqs.size(); ++i)
        m_freqLabels.at(i)->setGeometry(freqs.at(i).toAlignedRect());
}

void EQCurveView::setPageGeometry(const VNGlobalEQGeometry& geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    placeLabels();
    if (m_painter)
        m_painter.emplace(m_geometry.painterWidth(), m_geometry.painterHeight(), m_values, m_accent);
    m_background = QPixmap();
    m_layerBand = -1;
    m_below = m_above = QPixmap();
    update();
}

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// The bands whose values differ between two lists of EQ values.
QList<int> changedBands(const QList<double>& a, const QList<double>& b)
{
    QList<int> out;
    for (int band = 0; band < GlobalEQBands::kCount; ++band) {
        const GlobalEQBand& g = GlobalEQBands::band(band);
        bool same = true;
        for (int i : {g.onIndex, g.freqIndex, g.qIndex, g.hasGain() ? g.gainIndex : -1})
            if (i >= 0)
                same = same && sameBits(a.value(i, qQNaN()), b.value(i, qQNaN()));
        if (!same)
            out << band;
    }
    return out;
}

}  // namespace

void EQCurveView::setValues(const QList<double>& values)
{
    // The volume and the switches do not change the drawing.
    const bool sameLook = m_painter && m_accent == VNColors::app_main;
    const QList<int> changed = sameLook ? changedBands(m_values, values) : QList<int>();
    if (sameLook && changed.isEmpty())
        return;
    m_values = values;
    m_accent = VNColors::app_main;
    m_painter.emplace(m_geometry.painterWidth(), m_geometry.painterHeight(), values, m_accent);
    // One band changing (a handle or a slider dragged): the others stay in the
    // kept layers. Anything else draws everything once.
    if (sameLook && changed.size() == 1 && changed.front() == m_layerBand) {
        // The kept layers still hold the other bands.
    } else if (sameLook && changed.size() == 1) {
        keepLayers(changed.front());
    } else {
        m_layerBand = -1;
        m_below = m_above = QPixmap();
    }
    // The painter draws inside the curve only (it clips there): the labels
    // and the grid's frame beside it stay as they are.
    update(m_geometry.curveRect().toAlignedRect());
}

QPixmap EQCurveView::layer(const std::function<void(QPainter&)>& draw, QSize size) const
{
    const qreal dpr = devicePixelRatioF();
    QPixmap pm((QSizeF(size) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p);
    return pm;
}

void EQCurveView::keepLayers(int band)
{
    // The layers cover the whole view and are drawn untranslated, so every
    // edge lands on the pixels a direct drawing gives it.
    m_layerBand = band;
    const VNGlobalEQPainter& painter = *m_painter;
    const QPointF origin = m_geometry.curveRect().topLeft();
    // Below the band: the background too, so a step draws two pictures.
    m_below = layer([&](QPainter& p) {
        AppImages::paint(p, QString::fromLatin1(kBackground), m_geometry.backgroundRect(), QColor(), false);
        p.translate(origin);
        painter.paintAreas(p, 0, band - 1);
    }, size());
    m_above = layer([&](QPainter& p) {
        p.translate(origin);
        painter.paintAreas(p, band + 1, GlobalEQBands::kCount - 1);
    }, size());
}

void EQCurveView::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A new screen scale or look: the pictures are made again when next needed.
    m_background = QPixmap();
    m_layerBand = -1;
    m_below = m_above = QPixmap();
}

QPointF EQCurveView::curveOrigin() const
{
    return m_geometry.curveRect().topLeft();
}

void EQCurveView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const QRectF r = m_geometry.curveRect();
    if (m_painter && m_layerBand >= 0 && m_below.devicePixelRatio() == dpr && m_below.deviceIndependentSize() == size()) {
        // Painted in band order as before: the background and the bands below,
        // the band, the bands above.
        p.drawPixmap(QPointF(0, 0), m_below);
        p.save();
        p.translate(r.topLeft());
        m_painter->paintAreas(p, m_layerBand, m_layerBand);
        p.restore();
        p.drawPixmap(QPointF(0, 0), m_above);
        p.translate(r.topLeft());
        m_painter->paintSum(p);
        return;
    }
    if (m_background.isNull() || m_background.devicePixelRatio() != dpr || m_background.deviceIndependentSize() != size())
        m_background = layer([&](QPainter& bp) {
            AppImages::paint(bp, QString::fromLatin1(kBackground), m_geometry.backgroundRect(), QColor(), false);
        }, size());
    p.drawPixmap(QPointF(0, 0), m_background);
    if (!m_painter)
        return;
    p.translate(r.topLeft());
    m_painter->paint(p, r.size());
}
