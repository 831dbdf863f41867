/*
 * Turns EQ values into decibel curves over one fixed frequency grid. For each band the inputs are
 * first made drawable, then become biquad coefficients, which are evaluated at every grid point;
 * sum() adds the bands that are on, and pieces() cuts a curve into drawable runs. Every response
 * and the sum have the grid's length and order, so an index means the same frequency in all of
 * them. Finished responses are kept per thread and looked up by their raw inputs.
 */
#include "Views/Global/EQ/EQResponse.h"

#include "Views/Global/EQ/GlobalEQBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

const QVector<double>& EQResponse::grid()
{
    static const QVector<double> g = [] {
        QVector<double> v;
        v.reserve(kGridSize);
        // The three ranges give 1380 + 172 + 100 = 1652 points, which must stay equal to
        // kGridSize.
        for (int f = 20; f <= 1399; ++f)
            v.push_back(f);
        for (int f = 1400; f <= 9950; f += 50)
            v.push_back(f);
        for (int f = 10000; f <= 19900; f += 100)
            v.push_back(f);
        return v;
    }();
    return g;
}

EQResponse::Biquad EQResponse::coefficients(int type, double gainDb, double f0, double q)
{
    const double w0 = kTwoPi * f0 / kSampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * q);
    // Divided by 40, not 20, because the peaking and shelf forms reach a gain of A squared: 20 dB
    // gives A = 3.162, and A * A = 10 is 20 dB again.
    const double A = std::pow(10.0, gainDb / 40);
    const double shelf = 2 * std::sqrt(A) * alpha;
    Biquad c;
    switch (type) {
    case LowCut:
        // The coefficients are not divided by a0. The magnitude is a ratio of numerator to
        // denominator, but code running them as a filter would have to normalise them first.
        c = {(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
        break;
    case LowShelf:
        c = {A * ((A + 1) - (A - 1) * cw + shelf), 2 * A * ((A - 1) - (A + 1) * cw),
             A * ((A + 1) - (A - 1) * cw - shelf), (A + 1) + (A - 1) * cw + shelf,
             -2 * ((A - 1) + (A + 1) * cw),        (A + 1) + (A - 1) * cw - shelf};
        break;
    case HighShelf:
        c = {A * ((A + 1) + (A - 1) * cw + shelf), -2 * A * ((A - 1) + (A + 1) * cw),
             A * ((A + 1) + (A - 1) * cw - shelf), (A + 1) - (A - 1) * cw + shelf,
             2 * ((A - 1) - (A + 1) * cw),         (A + 1) - (A - 1) * cw - shelf};
        break;
    case HighCut:
        c = {(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
        break;
    default:  // the four peaking bands
        c = {1 + alpha * A, -2 * cw, 1 - alpha * A, 1 + alpha / A, -2 * cw, 1 - alpha / A};
        break;
    }
    return c;
}

namespace {

// 20 log10 |N| / |D| with t = tan(w / 2), as 10 log10 of the squared ratio.
double magnitudeDbAt(const EQResponse::Biquad& c, double t)
{
    const double t2 = t * t;
    // Putting z^-1 = (1 - jt) / (1 + jt) into both polynomials and multiplying each by (1 + jt)^2
    // leaves these real and imaginary parts; the common factor cancels in the ratio. One tangent
    // per frequency therefore replaces the sines and cosines of w and 2w. With equal numerator and
    // denominator the result is 10 log10(1) = 0 dB.
    const double nr = (c.b0 + c.b1 + c.b2) - t2 * (c.b0 - c.b1 + c.b2);
    const double ni = 2 * t * (c.b0 - c.b2);
    const double dr = (c.a0 + c.a1 + c.a2) - t2 * (c.a0 - c.a1 + c.a2);
    const double di = 2 * t * (c.a0 - c.a2);
    return 10 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
}

// What every band shares on the grid: x = log10(f / 20) and t = tan(w / 2).
struct GridTables
{
    QVector<double> x, t;
};

const GridTables& gridTables()
{
    // Built once on first use, in grid order, so x[i] and t[i] belong to grid()[i]. The highest
    // grid frequency is below half the sample rate, which keeps w / 2 under a quarter turn and the
    // tangent finite.
    static const GridTables tables = [] {
        GridTables g;
        for (double f : EQResponse::grid()) {
            g.x.push_back(std::log10(f / 20));
            g.t.push_back(std::tan(EQResponse::kTwoPi * f / EQResponse::kSampleRate / 2));
        }
        return g;
    }();
    return tables;
}

}  // namespace

double EQResponse::magnitudeDb(const Biquad& c, double f)
{
    return magnitudeDbAt(c, std::tan(kTwoPi * f / kSampleRate / 2));
}

EQResponse::Inputs EQResponse::drawableInputs(int type, double gainDb, double f0, double q)
{
    const GlobalEQBand& band = GlobalEQBands::band(type);
    const QList<double> none;
    Inputs in;
    // Tested on the raw value, before the clamp below moves 19 to 20 and 20001 to 20000 and hides
    // the parking value.
    in.flat = f0 == 19.0 || f0 == 20001.0;
    // Infinity is treated like NaN: it falls back to the band's default, not to the nearest limit.
    in.f0 = std::clamp(std::isfinite(f0) ? f0 : GlobalEQBands::valueOrDefault(none, band.freqIndex),
                       GlobalEQBands::kMinFreq, GlobalEQBands::kMaxFreq);
    in.q = std::clamp(std::isfinite(q) ? q : GlobalEQBands::valueOrDefault(none, band.qIndex), GlobalEQBands::kMinQ,
                      GlobalEQBands::kMaxQ);
    if (band.hasGain())
        in.gainDb = std::clamp(std::isfinite(gainDb) ? gainDb : GlobalEQBands::valueOrDefault(none, band.gainIndex),
                               GlobalEQBands::kMinGain, GlobalEQBands::kMaxGain);
    return in;
}

QVector<EQResponse::Point> EQResponse::bandResponse(int type, double gainDb, double f0, double q)
{
    // While one band is dragged the others keep their values: the last few
    // responses of each type are kept (the lists are shared, not copied).
    struct Kept {
        int type;
        double gain, f0, q;
        QVector<Point> points;
    };
    thread_local std::vector<Kept> kept;
    const auto same = [&](const Kept& k) {
        // Compared bit for bit, so a NaN input is never taken for a kept one.
        return k.type == type && std::memcmp(&k.gain, &gainDb, sizeof(double)) == 0
            && std::memcmp(&k.f0, &f0, sizeof(double)) == 0 && std::memcmp(&k.q, &q, sizeof(double)) == 0;
    };
    for (const Kept& k : kept)
        if (same(k))
            return k.points;
    const QVector<Point> points = computeBandResponse(type, gainDb, f0, q);
    constexpr size_t kKept = 32;
    // The entry added first goes first, and a hit does not renew its place. A band left alone
    // during a long drag can thus drop out after enough new entries, and is then computed once
    // more and kept again.
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.push_back({type, gainDb, f0, q, points});
    return points;
}

QVector<EQResponse::Point> EQResponse::computeBandResponse(int type, double gainDb, double f0, double q)
{
    const GridTables& g = gridTables();
    QVector<Point> out(g.x.size());
    const Inputs in = drawableInputs(type, gainDb, f0, q);
    const Biquad c = coefficients(std::clamp(type, 0, 7), in.gainDb, in.f0, in.q);
    for (int i = 0; i < g.x.size(); ++i) {
        out[i].x = g.x[i];
        // A flat band still fills every point with 0 dB, so its list stays as long as the others
        // and sum() can index it.
        out[i].db = in.flat ? 0.0 : magnitudeDbAt(c, g.t[i]);
    }
    return out;
}

QVector<EQResponse::Point> EQResponse::bandResponse(const QList<double>& values, int b)
{
    const GlobalEQBand& band = GlobalEQBands::band(b);
    // A list that is too short, even an empty one, is filled up with the default of each missing
    // index.
    auto at = [&](int i) { return i >= 0 && i < values.size() ? values.at(i) : GlobalEQBands::valueOrDefault({}, i); };
    return bandResponse(b, band.hasGain() ? at(band.gainIndex) : 0.0, at(band.freqIndex), at(band.qIndex));
}

QVector<double> EQResponse::sum(const QList<double>& values)
{
    QVector<double> total(grid().size(), 0.0);
    for (int b = 0; b < GlobalEQBands::kCount; ++b) {
        if (!GlobalEQBands::isOn(values, b))
            continue;
        const QVector<Point> r = bandResponse(values, b);
        // Decibels are added because filters in series multiply their magnitudes: +6 dB and -2 dB
        // at one frequency give +4 dB. With every band off the result is a line of zeros.
        for (int i = 0; i < total.size(); ++i)
            total[i] += r[i].db;
    }
    return total;
}

QList<QPair<int, int>> EQResponse::pieces(const QVector<double>& dbs)
{
    QList<QPair<int, int>> out;
    int start = -1;
    for (int i = 0; i < dbs.size(); ++i) {
        // NaN fails both comparisons in drawable(), so it ends a run just as an out-of-range value
        // does. For 0, 30, 1, 2 the runs are [0, 0] and [2, 3].
        if (drawable(dbs[i])) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            out.append({start, i - 1});
            start = -1;
        }
    }
    // A run that reaches the last value has nothing after it to end it, so it is closed here.
    if (start >= 0)
        out.append({start, int(dbs.size()) - 1});
    return out;
}
