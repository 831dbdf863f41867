#include "Views/Global/EQ/VNGlobalEQPainter.h"

#include "Views/Global/EQ/GlobalEQBands.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The grid has up to three points per pixel at the low end. Drawing a point
// that lies within half a pixel of the last one drawn changes nothing that
// can be seen but makes the antialiased fills and strokes several times
// slower; such points are left out (never the first or the last of a run).
constexpr double kMinStep = 0.5;

bool worthDrawing(const QPointF& p, const QPointF& last, double step = kMinStep)
{
    return std::abs(p.x() - last.x()) >= step || std::abs(p.y() - last.y()) >= step;
}

// The sum is a 2 px line with round joins, and stroking costs per segment: a
// point within a tenth of a pixel of the line drawn past it changes no pixel
// that can be told apart, so it is left out.
constexpr double kSumTolerance = 0.1;

}  // namespace

VNGlobalEQPainter::VNGlobalEQPainter(double width_, double height_, const QList<double>& values, const QColor& accent)
    : width(width_), height(height_), m_accent(accent)
{
    // An on value that is not finite counts as the default: off.
    auto onValue = [&](int b) { return GlobalEQBands::valueOrDefault(values, GlobalEQBands::band(b).onIndex); };

    bool anyOn = false;
    for (int b = 0; b < GlobalEQBands::kCount; ++b)
        anyOn = anyOn || onValue(b) == 1.0;
    m_nothing = !anyOn && onValue(GlobalEQBands::kCount - 1) == 0.0;
    if (m_nothing)
        return;

    QVector<QVector<EQResponse::Point>> responses;
    responses.reserve(GlobalEQBands::kCount);
    for (int b = 0; b < GlobalEQBands::kCount; ++b)
        responses.push_back(EQResponse::bandResponse(values, b));

    for (int b = 0; b < GlobalEQBands::kCount; ++b) {
        if (onValue(b) == 0.0)
            continue;
        if (std::optional<Area> a = areaFor(b, responses[b]))
            m_areas.append(*a);
    }

    // The bands' responses are kept by EQResponse: summing them again reads
    // the ones just made.
    const QVector<double> total = EQResponse::sum(values);
    for (const auto& [from, to] : EQResponse::pieces(total)) {
        QPolygonF line;
        line.reserve(to - from + 1);
        for (int i = from; i <= to; ++i)
            line << pointFor(responses[0][i].x, total[i]);
        m_sum << simplified(line, kSumTolerance);
    }
}

std::optional<VNGlobalEQPainter::Area> VNGlobalEQPainter::areaFor(int b, const QVector<EQResponse::Point>& response) const
{
    // A band's area depends only on its response and the painter's size: the
    // last ones made are kept, so a drag makes only the dragged band's again.
    struct Kept {
        int band;
        double width, height;
        QVector<EQResponse::Point> response;
        std::optional<Area> area;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& k : kept)
        if (k.band == b && k.width == width && k.height == height && k.response.constData() == response.constData())
            return k.area;

    const double mid = height / 2;
    QPainterPath path;
    bool started = false;
    QPointF first, last, drawn;
    for (const EQResponse::Point& pt : response) {
        if (!EQResponse::drawable(pt.db))
            continue;  // the line goes on to the next point inside
        last = pointFor(pt.x, pt.db);
        if (!started) {
            path.moveTo(last);
            first = drawn = last;
            started = true;
        } else if (worthDrawing(last, drawn)) {
            path.lineTo(last);
            drawn = last;
        }
    }
    std::optional<Area> area;
    if (started) {
        if (last != drawn)
            path.lineTo(last);
        if (b == 0) {
            // The low cut covers everything below its response.
            path.lineTo(width, height);
            path.lineTo(first.x(), height);
        } else if (b == GlobalEQBands::kCount - 1) {
            path.lineTo(width, height);
            path.lineTo(width, mid);
            path.lineTo(first.x(), mid);
        } else {
            path.lineTo(width, last.y());
            path.lineTo(width, mid);
            path.lineTo(0, mid);
        }
        path.closeSubpath();
        area = Area{b, GlobalEQBands::band(b).color(), path};
    }
    constexpr size_t kKept = 32;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    // The response list is shared with EQResponse's own keeping, so its data
    // pointer names it as long as it is kept here.
    kept.push_back({b, width, height, response, area});
    return area;
}

QVector<EQResponse::Point> VNGlobalEQPainter::globelEQFilter(int type, double gain, double freq, double q)
{
    return EQResponse::bandResponse(type, gain, freq, q);
}

QPolygonF VNGlobalEQPainter::simplified(const QPolygonF& points, double tolerance)
{
    const qsizetype n = points.size();
    if (n < 3)
        return points;
    // Douglas-Peucker without recursion: a span keeps its farthest point when
    // that lies farther than the tolerance from the span's chord.
    std::vector<char> keep(size_t(n), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<qsizetype, qsizetype>> spans{{0, n - 1}};
    const double limit = tolerance * tolerance;
    while (!spans.empty()) {
        const auto [from, to] = spans.back();
        spans.pop_back();
        if (to - from < 2)
            continue;
        const QPointF a = points[from];
        const QPointF d = points[to] - a;
        const double length2 = QPointF::dotProduct(d, d);
        double worst = -1;
        qsizetype at = -1;
        for (qsizetype i = from + 1; i < to; ++i) {
            const QPointF v = points[i] - a;
            double dist2;
            if (length2 <= 0) {
                dist2 = QPointF::dotProduct(v, v);
            } else {
                const double t = std::clamp(QPointF::dotProduct(v, d) / length2, 0.0, 1.0);
                const QPointF off = v - t * d;
                dist2 = QPointF::dotProduct(off, off);
            }
            if (dist2 > worst) {
                worst = dist2;
                at = i;
            }
        }
        if (worst > limit) {
            keep[size_t(at)] = 1;
            spans.push_back({from, at});
            spans.push_back({at, to});
        }
    }
    QPolygonF out;
    for (qsizetype i = 0; i < n; ++i)
        if (keep[size_t(i)])
            out << points[i];
    return out;
}

QPointF VNGlobalEQPainter::pointFor(double x, double db) const
{
    return {x / 3 * width, (1 - (db + 25) / 50) * height};
}

QPointF VNGlobalEQPainter::pointForFrequency(double f, double db) const
{
    return pointFor(std::log10(f / 20), db);
}

void VNGlobalEQPainter::paint(QPainter& p, const QSizeF&) const
{
    if (m_nothing)
        return;
    paintAreas(p, 0, GlobalEQBands::kCount - 1);
    paintSum(p);
}

void VNGlobalEQPainter::paintAreas(QPainter& p, int fromBand, int toBand) const
{
    if (m_nothing)
        return;
    p.save();
    p.setClipRect(QRectF(0, 0, width, height));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (const Area& a : m_areas) {
        if (a.band < fromBand || a.band > toBand)
            continue;
        QColor c = a.colour;
        c.setAlphaF(0.4f);
        p.setBrush(c);
        p.drawPath(a.path);
    }
    p.restore();
}

void VNGlobalEQPainter::paintSum(QPainter& p) const
{
    if (m_nothing)
        return;
    p.save();
    p.setClipRect(QRectF(0, 0, width, height));
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_accent, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QPolygonF& line : m_sum)
        strokeInStrips(p, line);
    p.restore();
}

void VNGlobalEQPainter::strokeInStrips(QPainter& p, const QPolygonF& line)
{
    // The rasteriser's cost grows faster than the length of the outline it
    // fills, so a long stroke costs less cut into pieces. Each piece is drawn
    // clipped to its own strip of whole pixels, with the line's corners up to
    // a few pixels past both edges, so every pixel is drawn once, from the
    // same outline around it as the whole line would give: the same pixels.
    const QTransform world = p.worldTransform();
    if (line.size() < 3 || world.type() > QTransform::TxTranslate) {
        p.drawPolyline(line);
        return;
    }
    constexpr int kStrip = 144;   // pixels
    constexpr double kMargin = 3; // past the pen's half width and its antialiased edge
    const double dx = world.dx();
    const int first = int(std::floor(line.first().x() + dx - kMargin));
    const int last = int(std::ceil(line.last().x() + dx + kMargin));
    constexpr int kOpen = 1 << 20;
    qsizetype from = 0;
    for (int left = first; left < last; left += kStrip) {
        const int right = std::min(left + kStrip, last);
        // Corners from the last one before the strip's margin to the first
        // one past it.
        while (from + 1 < line.size() && line[from + 1].x() + dx < left - kMargin)
            ++from;
        qsizetype to = from;
        while (to + 1 < line.size() && line[to].x() + dx <= right + kMargin)
            ++to;
        p.save();
        p.setWorldTransform(QTransform());
        p.setClipRect(QRect(left, -kOpen, right - left, 2 * kOpen), Qt::IntersectClip);
        p.setWorldTransform(world);
        p.drawPolyline(line.constData() + from, int(to - from + 1));
        p.restore();
    }
}
