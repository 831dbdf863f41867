#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>

// Where everything of the global EQ page sits, from the page's width W and
// height H and the screen scale, plus the one mapping between a band's values
// and its drag handle's place, used both to place a handle and to read a
// dragged one back (what is drawn is what is dragged).
class VNGlobalEQGeometry
{
public:
    // Scales of design units: (w) with the window width, (h) with its height,
    // (t) like text.
    struct Scale
    {
        double w = 1, h = 1, t = 1;
    };
    static Scale screenScale();
    // The same for a given window size (the page laid out again for a new
    // window size).
    static Scale scaleFor(const QSize& window);
    // W = 954 (w), H = 580 (h).
    static VNGlobalEQGeometry forScreen();
    static VNGlobalEQGeometry forWindow(const QSize& window);

    VNGlobalEQGeometry(double W, double H, Scale s);

    double W() const { return m_W; }
    double H() const { return m_H; }
    const Scale& scale() const { return m_s; }
    bool operator==(const VNGlobalEQGeometry& o) const
    {
        return m_W == o.m_W && m_H == o.m_H && m_s.w == o.m_s.w && m_s.h == o.m_s.h && m_s.t == o.m_s.t;
    }

    // --- top bar, from the content's top-left corner
    static constexpr double kTopBarHeight = 36;
    QRectF forLabelRect() const;
    QRectF outputRect() const;
    QRectF volumePictureRect() const;
    QRectF volumeSliderRect() const;
    QRectF switchButtonRect() const;
    QRectF resetButtonRect() const;

    // --- curve area (below the top bar and a gap of 20)
    QRectF curveAreaRect() const;
    // Parts of the curve view, from the curve area's corner.
    QRectF backgroundRect() const;
    QRectF curveRect() const;
    QList<QRectF> gainLabelRects() const;  // 25 down to -25
    QList<QRectF> freqLabelRects() const;  // 20 .. 20.0k
    static const QStringList& gainLabelTexts();
    static const QStringList& freqLabelTexts();
    // The painter's own size: 0.91 W x 0.397 H (the view gives it 0.398 H).
    double painterWidth() const { return 0.91 * m_W; }
    double painterHeight() const { return 0.397 * m_H; }

    // --- handle strips, from the curve area's corner
    QRectF cutStrip() const;
    QRectF bandStrip() const;
    QRectF strip(int band) const;
    double pictureSize() const { return 20 * m_s.t; }

    // --- band columns, from the content's top-left corner
    QRectF bandRowRect() const;
    QList<QRectF> fieldLabelRects() const;  // "Freq", "Q", "Gain"
    QRectF bandColumnRect(int band) const;
    // Inside a band column.
    QRectF bandSwitchRect() const;
    QRectF freqSliderRect() const;
    QRectF qSliderRect() const;
    QRectF gainSliderRect() const;
    // The columns take their 20 (t) gaps unless the row would then be wider
    // than the page; then the gaps shrink so that all eight fit.
    double bandGap() const;
    QSizeF contentSize() const;

    // --- handle mapping (positions are the picture's top-left corner, from
    // the strip's top-left corner)
    // The raw mapping of the page: x = 0.915 W log10(f / 20) / 3 and, on the
    // band strip, y = 0.325 H (20 - g) / 40; the cuts stay at y = 0.
    QPointF rawPositionFor(int band, double freq, double gain) const;
    // The whole picture stays inside its strip.
    QPointF clampToStrip(int band, QPointF p) const;
    // Where a band's handle goes for the EQ values (shown values: clamped,
    // a value that is not finite falls back to the band's default).
    QPointF positionFor(int band, const QList<double>& values) const;
    struct HandleValues
    {
        double freq = 20;
        double gain = 0;  // 0 for the cuts
    };
    // Back from a position: f = 20 x 10^(3 x / 0.915 W) within 20..20000,
    // g = 20 - 40 y / 0.325 H within -20..20; not rounded to any step.
    HandleValues valuesFor(int band, QPointF p) const;

private:
    double m_W;
    double m_H;
    Scale m_s;
};
