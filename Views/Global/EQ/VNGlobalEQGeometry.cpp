/*
 * Turns a page size and a set of scales into the rectangles of the page, and converts between a
 * band's values and the place of its handle. Results are computed on demand from m_W, m_H and m_s,
 * so a new window size means a new object. Plain pixels, such as row heights, are mixed with
 * shares of W and H, so the parts do not all grow alike. rawPositionFor() and valuesFor() are
 * inverses and must change together.
 */
#include "Views/Global/EQ/VNGlobalEQGeometry.h"

#include "Views/Global/EQ/GlobalEQBands.h"
#include "vn_components_package/ScreenAdapt.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

VNGlobalEQGeometry::Scale VNGlobalEQGeometry::screenScale()
{
    return {ScreenAdapt::w(1), ScreenAdapt::h(1), ScreenAdapt::sp(1)};
}

VNGlobalEQGeometry::Scale VNGlobalEQGeometry::scaleFor(const QSize& window)
{
    // Text scales like widths.
    const double w = ScreenAdapt::w(1, window);
    return {w, ScreenAdapt::h(1, window), w};
}

VNGlobalEQGeometry VNGlobalEQGeometry::forScreen()
{
    const Scale s = screenScale();
    return VNGlobalEQGeometry(954 * s.w, 580 * s.h, s);
}

VNGlobalEQGeometry VNGlobalEQGeometry::forWindow(const QSize& window)
{
    const Scale s = scaleFor(window);
    return VNGlobalEQGeometry(954 * s.w, 580 * s.h, s);
}

VNGlobalEQGeometry::VNGlobalEQGeometry(double W, double H, Scale s) : m_W(W), m_H(H), m_s(s) {}

QRectF VNGlobalEQGeometry::forLabelRect() const
{
    return {0, 0, 100, kTopBarHeight};
}

QRectF VNGlobalEQGeometry::outputRect() const
{
    return {100, (kTopBarHeight - 35) / 2, 200, 35};
}

QRectF VNGlobalEQGeometry::volumePictureRect() const
{
    return {350, (kTopBarHeight - 30) / 2, 30, 30};
}

QRectF VNGlobalEQGeometry::volumeSliderRect() const
{
    return {400, (kTopBarHeight - 15) / 2, 300, 15};
}

QRectF VNGlobalEQGeometry::switchButtonRect() const
{
    return {740, 0, 100, kTopBarHeight};
}

QRectF VNGlobalEQGeometry::resetButtonRect() const
{
    return {840 + 10 * m_s.w, 0, 80, kTopBarHeight};
}

// Has to hold the background, 0.45 H high, and the frequency labels, which end at 0.42 H + 20. At
// H = 580 that is 261 against 263.6, so the labels decide; above about 667 the background does.
QRectF VNGlobalEQGeometry::curveAreaRect() const
{
    const double top = kTopBarHeight + 20;
    const double h = 3 * m_s.t + std::max({0.45 * m_H, 0.42 * m_H + 20, 0.43 * m_H});
    return {0, top, m_W, h};
}

QRectF VNGlobalEQGeometry::backgroundRect() const
{
    return {0, 3 * m_s.t, 0.99 * m_W, 0.45 * m_H};
}

QRectF VNGlobalEQGeometry::curveRect() const
{
    return {0.062 * m_W, 3 * m_s.t + 0.011 * m_H, 0.91 * m_W, 0.398 * m_H};
}

const QStringList& VNGlobalEQGeometry::gainLabelTexts()
{
    static const QStringList t = {"25", "20", "15", "10", "5", "0", "-5", "-10", "-15", "-20", "-25"};
    return t;
}

const QStringList& VNGlobalEQGeometry::freqLabelTexts()
{
    static const QStringList t = {"20", "50", "100", "200", "500", "1.0k", "2.0k", "5.0k", "10.0k", "20.0k"};
    return t;
}

QList<QRectF> VNGlobalEQGeometry::gainLabelRects() const
{
    // Each label stands centred on its level of the curve: +25 dB at the curve's
    // top, -25 dB at its bottom, one step of 5 dB between neighbours.
    QList<QRectF> out;
    const double h = 0.031 * m_H;
    const double top = curveRect().top();
    const double step = painterHeight() / 10;
    for (int i = 0; i < 11; ++i)
        out << QRectF(0, top + i * step - h / 2, 0.06 * m_W, h);
    return out;
}

QList<QRectF> VNGlobalEQGeometry::freqLabelRects() const
{
    // Each gap is added to the end of the label before it. At W = 954 and text scale 1 the first
    // label starts at 32 and the second at 32 + 57.24 + 55 = 144.24. The number of gaps has to
    // match freqLabelTexts().
    static const double gapsBefore[] = {32, 55, 30, 30, 60, 30, 30, 60, 28, 20};
    QList<QRectF> out;
    double x = 0;
    for (double gap : gapsBefore) {
        x += gap * m_s.t;
        out << QRectF(x, 3 * m_s.t + 0.42 * m_H, 0.06 * m_W, 20);
        x += 0.06 * m_W;
    }
    return out;
}

// Centred on 0.215 H like bandStrip(), so the handles of the cuts lie at the middle height of the
// other handles' strip.
QRectF VNGlobalEQGeometry::cutStrip() const
{
    const double h = 20 * m_s.t;
    return {0.051 * m_W, 0.215 * m_H - h / 2, 0.935 * m_W, h};
}

QRectF VNGlobalEQGeometry::bandStrip() const
{
    const double h = 0.36 * m_H;
    return {0.051 * m_W, 0.215 * m_H - h / 2, 0.935 * m_W, h};
}

QRectF VNGlobalEQGeometry::strip(int band) const
{
    return GlobalEQBands::band(band).onCutStrip() ? cutStrip() : bandStrip();
}

QRectF VNGlobalEQGeometry::bandRowRect() const
{
    return {0, curveAreaRect().bottom(), m_W, 230};
}

QList<QRectF> VNGlobalEQGeometry::fieldLabelRects() const
{
    const double x = 0.01 * m_W, w = 0.05 * m_W;
    return {QRectF(x, 66, w, 30), QRectF(x, 113, w, 30), QRectF(x, 153, w, 30)};
}

// Shares out the width that the columns leave, up to 20 scaled pixels. At W = 954 and scale 1 it
// is (954 - 67.24 - 800) / 7 = 12.4, which ends the last column at the page's right edge. With no
// room left the gap is 0 instead of negative, so columns do not overlap.
double VNGlobalEQGeometry::bandGap() const
{
    const double first = 0.06 * m_W + 10 * m_s.t;
    const double room = (m_W - first - GlobalEQBands::kCount * 100 * m_s.w) / (GlobalEQBands::kCount - 1);
    return std::max(0.0, std::min(20 * m_s.t, room));
}

QRectF VNGlobalEQGeometry::bandColumnRect(int band) const
{
    const double first = 0.06 * m_W + 10 * m_s.t;
    return {first + band * (100 * m_s.w + bandGap()), 0, 100 * m_s.w, 230};
}

QRectF VNGlobalEQGeometry::bandSwitchRect() const
{
    return {0, 20, 100 * m_s.w, 45};
}

QRectF VNGlobalEQGeometry::freqSliderRect() const
{
    return {0, 75, 100 * m_s.w, 30};
}

QRectF VNGlobalEQGeometry::qSliderRect() const
{
    return {0, 105 + 10 * m_s.t, 100 * m_s.w, 30};
}

QRectF VNGlobalEQGeometry::gainSliderRect() const
{
    return {0, qSliderRect().bottom() + 10, 100 * m_s.w, 30};
}

// The band row has a fixed height, so on a small page the content can become taller than H.
QSizeF VNGlobalEQGeometry::contentSize() const
{
    return {m_W, std::max(m_H, bandRowRect().bottom())};
}

// Frequency is logarithmic over three decades: 20 gives x = 0, 200 a third of 0.915 W and 20000
// all of it. Gain runs downwards: 20 gives y = 0, 0 gives 0.1625 H and -20 gives 0.325 H.
QPointF VNGlobalEQGeometry::rawPositionFor(int band, double freq, double gain) const
{
    const double x = 0.915 * m_W * std::log10(freq / 20) / 3;
    const double y = GlobalEQBands::band(band).onCutStrip() ? 0.0 : 0.325 * m_H * (20 - gain) / 40;
    return {x, y};
}

QPointF VNGlobalEQGeometry::clampToStrip(int band, QPointF p) const
{
    const QRectF s = strip(band);
    // The picture's size is taken off because the point is its top left corner. The floor of 0
    // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    const double maxX = std::max(0.0, s.width() - pictureSize());
    const double maxY = std::max(0.0, s.height() - pictureSize());
    const double x = std::isfinite(p.x()) ? p.x() : 0.0;
    const double y = std::isfinite(p.y()) ? p.y() : 0.0;
    return {std::clamp(x, 0.0, maxX), std::clamp(y, 0.0, maxY)};
}

QPointF VNGlobalEQGeometry::positionFor(int band, const QList<double>& values) const
{
    return clampToStrip(
        band, rawPositionFor(band, GlobalEQBands::shownFreq(values, band), GlobalEQBands::shownGain(values, band)));
}

// At W = 954 an x of 290.97 gives 20 * 10^1 = 200. A finite point outside the strip is not moved
// first; its values are clamped instead. A cut leaves v.gain as HandleValues sets it.
VNGlobalEQGeometry::HandleValues VNGlobalEQGeometry::valuesFor(int band, QPointF p) const
{
    HandleValues v;
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        p = clampToStrip(band, p);
    v.freq =
        std::clamp(20 * std::pow(10.0, 3 * p.x() / (0.915 * m_W)), GlobalEQBands::kMinFreq, GlobalEQBands::kMaxFreq);
    if (!GlobalEQBands::band(band).onCutStrip())
        v.gain = std::clamp(20 - 40 * p.y() / (0.325 * m_H), GlobalEQBands::kMinGain, GlobalEQBands::kMaxGain);
    return v;
}
