// The curve's arithmetic against an evaluation of the same biquads written
// here from the cookbook, the sampling grid, the sum and its pieces.

#include "Views/Global/EQ/EQResponse.h"
#include "Views/Global/EQ/GlobalEQBands.h"
#include "Views/Global/EQ/VNGlobalEQPainter.h"
#include "model/global/VNGlobalEQModel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace {

constexpr double kTwoPi = 6.2831852;  // the unit's value
constexpr double kFs = 44100;

// The cookbook's biquad for one band type, evaluated on the unit circle:
// H(e^jw) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2).
double referenceDb(int type, double gain, double f0, double q, double f)
{
    const double w0 = kTwoPi * f0 / kFs;
    const double cs = std::cos(w0), sn = std::sin(w0);
    const double alpha = sn / (2 * q);
    const double A = std::pow(10.0, gain / 40);
    const double sa = 2 * std::sqrt(A) * alpha;
    double b[3], a[3];
    switch (type) {
    case 0:  // high-pass
        b[0] = (1 + cs) / 2, b[1] = -(1 + cs), b[2] = (1 + cs) / 2;
        a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
        break;
    case 7:  // low-pass
        b[0] = (1 - cs) / 2, b[1] = 1 - cs, b[2] = (1 - cs) / 2;
        a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
        break;
    case 1:  // low shelf
        b[0] = A * ((A + 1) - (A - 1) * cs + sa), b[1] = 2 * A * ((A - 1) - (A + 1) * cs);
        b[2] = A * ((A + 1) - (A - 1) * cs - sa);
        a[0] = (A + 1) + (A - 1) * cs + sa, a[1] = -2 * ((A - 1) + (A + 1) * cs), a[2] = (A + 1) + (A - 1) * cs - sa;
        break;
    case 6:  // high shelf
        b[0] = A * ((A + 1) + (A - 1) * cs + sa), b[1] = -2 * A * ((A - 1) + (A + 1) * cs);
        b[2] = A * ((A + 1) + (A - 1) * cs - sa);
        a[0] = (A + 1) - (A - 1) * cs + sa, a[1] = 2 * ((A - 1) - (A + 1) * cs), a[2] = (A + 1) - (A - 1) * cs - sa;
        break;
    default:  // peaking
        b[0] = 1 + alpha * A, b[1] = -2 * cs, b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * cs, a[2] = 1 - alpha / A;
        break;
    }
    const double w = kTwoPi * f / kFs;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    const std::complex<double> h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    return 20 * std::log10(std::abs(h));
}

int gridIndexOf(double f)
{
    const QVector<double>& g = EQResponse::grid();
    for (int i = 0; i < g.size(); ++i)
        if (g[i] == f)
            return i;
    return -1;
}

QList<double> allOff()
{
    return VNGlobalEQModel::defaultValues();
}

}  // namespace

TEST(EQResponseGrid, SixteenFiftyTwoFrequenciesInThreeSteps)
{
    const QVector<double>& g = EQResponse::grid();
    ASSERT_EQ(g.size(), 1652);
    EXPECT_EQ(g.front(), 20);
    EXPECT_EQ(g[1379], 1399);
    EXPECT_EQ(g[1380], 1400);
    EXPECT_EQ(g[1380 + 171], 9950);
    EXPECT_EQ(g[1380 + 172], 10000);
    EXPECT_EQ(g.back(), 19900);
    EXPECT_EQ(gridIndexOf(20000), -1);
    for (int i = 1; i < g.size(); ++i)
        ASSERT_LT(g[i - 1], g[i]);
}

// Every band type over the whole grid, within 0.01 dB of the evaluation here.
TEST(EQResponseMath, EveryTypeMatchesTheCookbookOnTheWholeGrid)
{
    struct Case
    {
        int type;
        double gain, f0, q;
    };
    const Case cases[] = {
        {0, 0, 80, 0.71},    {0, 0, 300, 2.5},   {1, 6, 100, 0.71}, {1, -12, 250, 1.2}, {2, 6, 1000, 0.71},
        {3, -20, 440, 4},    {4, 20, 3000, 0.3}, {5, 3, 12000, 10}, {6, 6, 8000, 0.71}, {6, -9, 3000, 0.5},
        {7, 0, 5000, 0.707}, {7, 0, 15000, 8},   {2, 0, 1000, 0.1}, {3, 12, 20, 0.71},  {4, -6, 20000, 1},
    };
    const QVector<double>& g = EQResponse::grid();
    for (const Case& c : cases) {
        const auto r = VNGlobalEQPainter::globelEQFilter(c.type, c.gain, c.f0, c.q);
        ASSERT_EQ(r.size(), g.size());
        for (int i = 0; i < g.size(); ++i) {
            ASSERT_NEAR(r[i].db, referenceDb(c.type, c.gain, c.f0, c.q, g[i]), 0.01)
                << "type " << c.type << " f0 " << c.f0 << " at " << g[i] << " Hz";
            ASSERT_DOUBLE_EQ(r[i].x, std::log10(g[i] / 20));
        }
    }
}

// Values worked out by hand from the cookbook forms at the band frequency:
// a peak gives its gain, a shelf half its gain, a cut 20 log10 Q.
TEST(EQResponseMath, HandWorkedValuesAtTheBandFrequency)
{
    struct Case
    {
        int type;
        double gain, f0, q, expectedDb;
    };
    const Case cases[] = {
        {2, 6, 1000, 0.71, 6.0},
        {3, -12, 500, 2, -12.0},
        {5, 20, 5000, 0.5, 20.0},
        {1, 6, 100, 0.71, 3.0},
        {6, -10, 4000, 0.71, -5.0},
        {7, 0, 5000, 0.707, 20 * std::log10(0.707)},  // -3.0116 dB
        {0, 0, 100, 2, 20 * std::log10(2.0)},         // +6.0206 dB
        {7, 0, 1000, 10, 20.0},
    };
    for (const Case& c : cases) {
        const auto r = VNGlobalEQPainter::globelEQFilter(c.type, c.gain, c.f0, c.q);
        const int i = gridIndexOf(c.f0);
        ASSERT_GE(i, 0);
        EXPECT_NEAR(r[i].db, c.expectedDb, 1e-9) << "type " << c.type << " at " << c.f0;
    }
}

TEST(EQResponseMath, TheExamplesOfThePage)
{
    // Peaking 1 kHz, Q 0.71, +6 dB: the highest point of the grid is 6.0 dB, at 1
    // kHz.
    const auto peak = EQResponse::bandResponse(3, 6, 1000, 0.71);
    auto top = std::max_element(peak.begin(), peak.end(), [](auto a, auto b) { return a.db < b.db; });
    EXPECT_NEAR(top->db, 6.0, 0.05);
    EXPECT_NEAR(std::pow(10.0, top->x) * 20, 1000, 1e-6);

    // Low shelf 100 Hz, Q 0.71, +6 dB at 20 Hz: the test's evaluation and at
    // least +5.5 dB.
    const auto shelf = EQResponse::bandResponse(1, 6, 100, 0.71);
    EXPECT_NEAR(shelf[0].db, referenceDb(1, 6, 100, 0.71, 20), 0.01);
    EXPECT_GE(shelf[0].db, 5.5);

    // High cut 5 kHz, Q 0.707: -3 dB at 5 kHz.
    const auto cut = EQResponse::bandResponse(7, 0, 5000, 0.707);
    EXPECT_NEAR(cut[gridIndexOf(5000)].db, -3.0, 0.1);
}

TEST(EQResponseMath, ACentreOfExactly19Or20001HzIsFlat)
{
    for (int type = 0; type < 8; ++type)
        for (double f0 : {19.0, 20001.0}) {
            for (const auto& p : EQResponse::bandResponse(type, 12, f0, 4))
                ASSERT_EQ(p.db, 0.0) << type << " " << f0;
        }
    // Just beside them the band is evaluated (clamped to 20 Hz / 20 kHz).
    const auto near19 = EQResponse::bandResponse(0, 0, 19.5, 0.71);
    EXPECT_LT(near19[0].db, -1.0);
    const auto near20001 = EQResponse::bandResponse(7, 0, 20000.5, 0.71);
    EXPECT_NEAR(near20001[0].db, referenceDb(7, 0, 20000, 0.71, 20), 1e-9);
}

// What the unit may report and a drawing can never use: Q 0 or below, a
// frequency of 0 or below, NaN, infinities. Clamped or the band's default,
// and every point finite.
TEST(EQResponseMath, UnusableInputsAreClampedOrDefaultedAndStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int type;
        double gain, f0, q;
        double useGain, useF0, useQ;
    };
    const Case cases[] = {
        {3, 6, 1000, 0, 6, 1000, 0.1},                                              // Q 0 -> 0.1
        {3, 6, 1000, -4, 6, 1000, 0.1},       {3, 6, 0, 0.71, 6, 20, 0.71},         // f 0 -> 20
        {2, 6, -300, 0.71, 6, 20, 0.71},      {4, nan, 1000, 0.71, 0, 1000, 0.71},  // NaN gain -> the default 0
        {4, 3, nan, 0.71, 3, 1600, 0.71},  // NaN frequency -> Band 3's default 1600 Hz
        {4, 3, 1000, nan, 3, 1000, 0.71},     {5, inf, 1000, 0.71, 0, 1000, 0.71},
        {6, -inf, 1000, 0.71, 0, 1000, 0.71}, {7, 0, inf, 0.71, 0, 20000, 0.71},  // the cut's default 20 kHz
        {1, 45, 90000, 50, 20, 20000, 10},                                        // beyond every range -> its end
    };
    for (const Case& c : cases) {
        const auto r = EQResponse::bandResponse(c.type, c.gain, c.f0, c.q);
        const auto ref = EQResponse::bandResponse(c.type, c.useGain, c.useF0, c.useQ);
        for (int i = 0; i < r.size(); ++i) {
            ASSERT_TRUE(std::isfinite(r[i].db)) << c.type << " " << i;
            ASSERT_EQ(r[i].db, ref[i].db) << c.type << " " << i;
        }
    }
}

TEST(EQResponseMath, TheSumTakesOnlyBandsThatAreExactlyOn)
{
    QList<double> v = allOff();
    v[11] = 1.0, v[12] = 1000, v[13] = 0.71, v[14] = 6;  // Band 2 on
    v[15] = 1.0, v[16] = 1000, v[17] = 0.71, v[18] = 3;  // Band 3 on
    v[19] = 0.5, v[20] = 1000, v[21] = 0.71,
    v[22] = 20;  // Band 4 half on: left out
    const QVector<double> s = EQResponse::sum(v);
    const int k = gridIndexOf(1000);
    EXPECT_NEAR(s[k], 9.0, 1e-9);
    const QVector<double> g = EQResponse::grid();
    for (int i : {0, 400, 1600})
        EXPECT_NEAR(s[i], referenceDb(3, 6, 1000, 0.71, g[i]) + referenceDb(4, 3, 1000, 0.71, g[i]), 0.01);
    EXPECT_TRUE(std::all_of(EQResponse::sum(allOff()).begin(), EQResponse::sum(allOff()).end(),
                            [](double d) { return d == 0.0; }));
}

TEST(EQResponseMath, PiecesEndWhereTheSumLeavesTheRange)
{
    struct Case
    {
        QVector<double> dbs;
        QList<QPair<int, int>> runs;
    };
    const Case cases[] = {
        {{}, {}},
        {{0, 1, 2}, {{0, 2}}},
        {{30, 0, 0, 30}, {{1, 2}}},
        {{0, 25.5, 0}, {{0, 0}, {2, 2}}},  // 25.5 itself is outside
        {{-25.49, -25.5, 25.49}, {{0, 0}, {2, 2}}},
        {{0, 40, 41, 0, 0, -30}, {{0, 0}, {3, 4}}},
        {{std::nan(""), 0}, {{1, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EQResponse::pieces(c.dbs), c.runs);
}

TEST(EQPainter, WhereItDrawsAndWhatItLeavesOut)
{
    const double w = 868, h = 230;
    // Everything off: nothing at all.
    EXPECT_TRUE(VNGlobalEQPainter(w, h, allOff(), Qt::yellow).drawsNothing());
    // Band 7 half on and nothing else: its area is drawn, and the sum of no
    // band is the flat 0 dB line.
    QList<double> v = allOff();
    v[27] = 0.5;
    VNGlobalEQPainter half(w, h, v, Qt::yellow);
    EXPECT_FALSE(half.drawsNothing());
    ASSERT_EQ(half.areas().size(), 1);
    EXPECT_EQ(half.areas()[0].band, 7);
    ASSERT_EQ(half.sumPieces().size(), 1);
    EXPECT_EQ(half.sumPieces()[0].first().y(), h / 2);
    // A band on value of NaN counts as off.
    v = allOff();
    v[11] = std::nan("");
    EXPECT_TRUE(VNGlobalEQPainter(w, h, v, Qt::yellow).drawsNothing());

    // Position of points: +25 dB at the top, 0 dB in the middle, 20 Hz at the
    // left.
    VNGlobalEQPainter p(w, h, allOff(), Qt::yellow);
    EXPECT_EQ(p.pointFor(0, 25), QPointF(0, 0));
    EXPECT_EQ(p.pointFor(3, -25), QPointF(w, h));
    EXPECT_EQ(p.pointFor(1, 0), QPointF(w / 3, h / 2));
    EXPECT_NEAR(p.pointForFrequency(2000, 5).x(), 2 * w / 3, 1e-9);

    // Two +20 dB bands at 1 kHz: the sum breaks around the peak and resumes.
    v = allOff();
    v[11] = 1.0, v[12] = 1000, v[13] = 0.71, v[14] = 20;
    v[15] = 1.0, v[16] = 1000, v[17] = 0.71, v[18] = 20;
    VNGlobalEQPainter twice(w, h, v, Qt::yellow);
    ASSERT_EQ(twice.sumPieces().size(), 2);
    for (const QPolygonF& piece : twice.sumPieces())
        for (const QPointF& pt : piece)
            ASSERT_GT(pt.y(), -0.01 * h - 1e-9);
    EXPECT_LT(twice.sumPieces()[0].last().x(), p.pointForFrequency(1000, 0).x());
    EXPECT_GT(twice.sumPieces()[1].first().x(), p.pointForFrequency(1000, 0).x());
    // Both bands draw an area; the low cut's reaches the bottom edge.
    EXPECT_EQ(twice.areas().size(), 2);
    v = allOff();
    v[0] = 1.0, v[1] = 200;
    VNGlobalEQPainter cut(w, h, v, Qt::yellow);
    ASSERT_EQ(cut.areas().size(), 1);
    // (Points just under -25 dB lie a little below the edge; the paint clips
    // them.)
    EXPECT_GE(cut.areas()[0].path.boundingRect().bottom(), h);
    EXPECT_LE(cut.areas()[0].path.boundingRect().bottom(), 1.01 * h);
    const double x100 = p.pointForFrequency(100, 0).x();
    EXPECT_TRUE(cut.areas()[0].path.contains(QPointF(x100, h - 1)));
    EXPECT_FALSE(cut.areas()[0].path.contains(QPointF(x100, h / 2)));
    // A peaking band's area lies between its response and the 0 dB line only.
    EXPECT_FALSE(twice.areas()[0].path.contains(QPointF(p.pointForFrequency(1000, 0).x(), h - 1)));
    EXPECT_TRUE(twice.areas()[0].path.contains(QPointF(p.pointForFrequency(1000, 0).x(), h / 2 - 5)));
}

namespace {

// Distance from p to the segment a-b.
double toSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double l2 = QPointF::dotProduct(d, d);
    const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / l2, 0.0, 1.0) : 0.0;
    const QPointF off = p - (a + t * d);
    return std::hypot(off.x(), off.y());
}

}  // namespace

// The sum line passes within a tenth of a pixel of every point the response
// puts on the grid, through grid points only, and with far fewer corners than
// the grid has points (each corner costs a round join when stroked).
TEST(EQPainter, TheSumLineKeepsEveryGridPointWithinATenthOfAPixel)
{
    const double w = 868, h = 230;
    struct Case
    {
        const char* name;
        QList<double> values;
    };
    QList<double> every = allOff();
    for (int on : {0, 3, 7, 11, 15, 19, 23, 27})
        every[on] = 1.0;
    every[1] = 60, every[6] = 4, every[10] = -6, every[14] = 8, every[18] = -3, every[22] = 5, every[26] = -2;
    every[28] = 12000;
    QList<double> twice = allOff();
    twice[11] = 1.0, twice[12] = 1000, twice[13] = 0.71, twice[14] = 20;
    twice[15] = 1.0, twice[16] = 1000, twice[17] = 0.71, twice[18] = 20;
    QList<double> narrow = allOff();
    narrow[11] = 1.0, narrow[12] = 300, narrow[13] = 10, narrow[14] = -20;
    for (const Case& c : {Case{"every band", every}, Case{"two +20 dB bells", twice}, Case{"a narrow notch", narrow}}) {
        SCOPED_TRACE(c.name);
        const VNGlobalEQPainter painter(w, h, c.values, Qt::yellow);
        const QVector<double> total = EQResponse::sum(c.values);
        const QList<QPair<int, int>> runs = EQResponse::pieces(total);
        ASSERT_EQ(painter.sumPieces().size(), runs.size());
        int corners = 0, points = 0;
        for (int r = 0; r < runs.size(); ++r) {
            const QPolygonF& line = painter.sumPieces()[r];
            ASSERT_GE(line.size(), 1);
            corners += int(line.size());
            const double x = [&](int i) { return std::log10(EQResponse::grid()[i] / 20); }(runs[r].first);
            EXPECT_EQ(line.first(), painter.pointFor(x, total[runs[r].first]));
            for (int i = runs[r].first; i <= runs[r].second; ++i, ++points) {
                const QPointF p = painter.pointFor(std::log10(EQResponse::grid()[i] / 20), total[i]);
                double nearest = line.size() == 1 ? std::hypot(p.x() - line[0].x(), p.y() - line[0].y()) : 1e9;
                for (int k = 0; k + 1 < line.size(); ++k)
                    nearest = std::min(nearest, toSegment(p, line[k], line[k + 1]));
                ASSERT_LE(nearest, 0.1 + 1e-9) << "grid point " << i;
            }
        }
        EXPECT_LT(corners * 5, points) << corners << " corners for " << points << " points";
    }
}

TEST(EQPainter, SimplifiedKeepsTheEndsAndDropsOnlyWhatLiesOnTheLine)
{
    const QPolygonF straight{{0, 0}, {1, 0.05}, {2, 0}, {3, -0.05}, {4, 0}};
    EXPECT_EQ(VNGlobalEQPainter::simplified(straight, 0.1), QPolygonF({{0, 0}, {4, 0}}));
    const QPolygonF bent{{0, 0}, {1, 0.05}, {2, 1}, {3, 0.05}, {4, 0}};
    EXPECT_EQ(VNGlobalEQPainter::simplified(bent, 0.1), QPolygonF({{0, 0}, {1, 0.05}, {2, 1}, {3, 0.05}, {4, 0}}));
    EXPECT_EQ(VNGlobalEQPainter::simplified(QPolygonF{{0, 0}, {5, 5}}, 0.1).size(), 2);
    EXPECT_EQ(VNGlobalEQPainter::simplified(QPolygonF{{1, 1}}, 0.1).size(), 1);
    EXPECT_TRUE(VNGlobalEQPainter::simplified(QPolygonF{}, 0.1).isEmpty());
}

// The sum line is stroked in strips: pixel for pixel what one stroke of the
// whole line gives, also at a fractional offset as on the page.
TEST(EQPainter, TheSumLineDrawsAsOneStroke)
{
    const double w = 868, h = 230;
    QList<double> v = allOff();
    for (int on : {0, 3, 7, 11, 15, 19, 23, 27})
        v[on] = 1.0;
    v[1] = 60, v[6] = 4, v[10] = -6, v[14] = 8, v[18] = -3, v[22] = 5, v[26] = -2, v[28] = 12000;
    QList<double> twice = allOff();
    twice[11] = 1.0, twice[12] = 1000, twice[13] = 0.71, twice[14] = 20;
    twice[15] = 1.0, twice[16] = 1000, twice[17] = 0.71, twice[18] = 20;
    for (const QList<double>& values : {v, twice}) {
        const VNGlobalEQPainter painter(w, h, values, QColor::fromRgba(0xFFF4B755));
        for (const QPointF offset : {QPointF(0, 0), QPointF(59.15, 9.38)}) {
            QImage strips(int(w) + 80, int(h) + 20, QImage::Format_ARGB32_Premultiplied);
            strips.fill(Qt::black);
            QImage whole = strips;
            {
                QPainter p(&strips);
                p.translate(offset);
                painter.paintSum(p);
            }
            {
                QPainter p(&whole);
                p.translate(offset);
                p.setClipRect(QRectF(0, 0, w, h));
                p.setRenderHint(QPainter::Antialiasing, true);
                QPen pen(QColor::fromRgba(0xFFF4B755), 2);
                pen.setJoinStyle(Qt::RoundJoin);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                for (const QPolygonF& line : painter.sumPieces())
                    p.drawPolyline(line);
            }
            EXPECT_TRUE(strips == whole) << "offset " << offset.x() << "," << offset.y();
        }
    }
}
