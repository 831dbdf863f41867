#pragma once

#include <QList>
#include <QPair>
#include <QVector>

// The output EQ's frequency response, as the unit's filters shape it: one
// biquad per band (the Audio EQ Cookbook forms at 44.1 kHz), evaluated on a
// fixed grid of 1,652 frequencies, and the sum of the bands that are on.
// Pure arithmetic: the painter and the tests share it.
class EQResponse
{
public:
    // The unit's firmware takes 2 pi as 6.2831852; using it for both the band
    // frequency and the evaluated frequencies keeps the curve where the unit is.
    static constexpr double kTwoPi = 6.2831852;
    static constexpr double kSampleRate = 44100;
    static constexpr int kGridSize = 1652;
    // Points are drawn only strictly inside +-25.5 dB.
    static constexpr double kDrawLimitDb = 25.5;

    enum Type { LowCut = 0, LowShelf = 1, Peak1 = 2, Peak2 = 3, Peak3 = 4, Peak4 = 5, HighShelf = 6, HighCut = 7 };

    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    };

    struct Point
    {
        double x = 0;  // log10(f / 20): 0 at 20 Hz, 3 at 20 kHz
        double db = 0;
    };

    // Every 1 Hz from 20 to 1399, every 50 Hz from 1400 to 9950, every 100 Hz
    // from 10000 to 19900; 20 kHz itself is not sampled.
    static const QVector<double>& grid();

    // The cookbook coefficients of one band type (0..7); the inputs must be
    // drawable already (see drawableInputs).
    static Biquad coefficients(int type, double gainDb, double f0, double q);
    // 20 log10 |H| at f, through t = tan(w / 2).
    static double magnitudeDb(const Biquad& c, double f);

    struct Inputs
    {
        double gainDb = 0;
        double f0 = 1000;
        double q = 0.71;
        bool flat = false;
    };
    // What a band is evaluated with: a centre of exactly 19 or 20001 Hz is flat
    // (the unit's way of parking a band); a value that is not finite falls back
    // to the band's default; then f0 20..20000, Q 0.1..10, gain -20..20, so no
    // Q <= 0 or f <= 0 is ever evaluated. The cuts have no gain.
    static Inputs drawableInputs(int type, double gainDb, double f0, double q);

    // One band's response on the grid (the last ones asked for are kept).
    static QVector<Point> bandResponse(int type, double gainDb, double f0, double q);
    // The same, always computed.
    static QVector<Point> computeBandResponse(int type, double gainDb, double f0, double q);
    // Band b's response from the EQ values by EQ index.
    static QVector<Point> bandResponse(const QList<double>& values, int b);
    // The sum, per grid frequency, of the bands whose on value is exactly 1.0.
    static QVector<double> sum(const QList<double>& values);

    static bool drawable(double db) { return db > -kDrawLimitDb && db < kDrawLimitDb; }
    // The runs [first, last] of consecutive drawable values; a value outside
    // the range ends a run and the next one inside starts another.
    static QList<QPair<int, int>> pieces(const QVector<double>& dbs);
};
