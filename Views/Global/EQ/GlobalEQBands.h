#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The eight bands of the output EQ and where each keeps its values in
// VNGlobalEQModel::values. Shared by the page, its handles and the curve.
struct GlobalEQBand
{
    int number = 0;
    const char* name = "";  // English, looked up in the text table
    int onIndex = 0;
    int freqIndex = 0;
    int qIndex = 0;
    int gainIndex = -1;  // -1: the cuts have no gain
    quint32 colour = 0;
    const char* pictureKey = "";

    bool hasGain() const { return gainIndex >= 0; }
    // Bands 0 and 7 sit on the narrow cut strip and move only sideways.
    bool onCutStrip() const { return !hasGain(); }
    QColor color() const { return QColor::fromRgba(colour); }
    QString switchPicture() const;
    QString handlePicture() const;
};

class GlobalEQBands
{
public:
    static constexpr int kCount = 8;
    static constexpr double kMinFreq = 20;
    static constexpr double kMaxFreq = 20000;
    static constexpr double kMinQ = 0.1;
    static constexpr double kMaxQ = 10;
    static constexpr double kMinGain = -20;
    static constexpr double kMaxGain = 20;

    static const GlobalEQBand& band(int b);
    static const QList<GlobalEQBand>& all();

    // Only exactly 1.0 turns a band on; anything else (0.5, NaN) is off.
    static bool isOn(const QList<double>& values, int b);
    // What a value the unit reported is shown as, on the handles, the sliders
    // and the curve: not finite -> the band's default; then clamped to the
    // control's range. The stored value is never touched.
    static double shownFreq(const QList<double>& values, int b);
    static double shownQ(const QList<double>& values, int b);
    static double shownGain(const QList<double>& values, int b);
    // A value at an EQ index, or the model's default when the list is short or
    // the value is not finite.
    static double valueOrDefault(const QList<double>& values, int index);
};
