#pragma once

#include "Views/Global/EQ/VNGlobalEQGeometry.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QTimer;
class VNGlobalEQModel;

// What the global EQ page does, without its widgets: asks the unit for the EQ
// when the page opens (and again every 2 s, three times at most, until a
// notice of the EQ group comes), turns the user's moves into stored values
// and writes, and says when the page must show the model again. It keeps no
// copy of the EQ values: VNGlobalEQModel is the one source.
class VNGlobalEQState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryPeriodMs = 2000;
    static constexpr int kRepeats = 3;
    enum Slider { Freq = 0, Q = 1, Gain = 2 };

    explicit VNGlobalEQState(const VNGlobalEQGeometry& geometry, QObject* parent = nullptr);
    ~VNGlobalEQState() override;

    const VNGlobalEQGeometry& geometry() const { return m_geometry; }
    // The page laid out for a new window size: positions are read with the new
    // mapping from now on; a handle being dragged keeps its frequency and gain,
    // its place moves to where they lie in the new mapping. Stores and sends
    // nothing.
    void setGeometry(const VNGlobalEQGeometry& geometry);

    // Opening: the first request, the retry timer and the notices.
    void start();
    // Notices count only while the page is shown; leaving it ends the retries.
    void setShown(bool shown);
    bool shown() const { return m_shown; }

    // The retry timer; stopped (or never started) when there is nothing to
    // repeat.
    QTimer* retryTimer() const { return m_retryTimer; }
    bool retrying() const;
    int repeatCount() const { return m_repeats; }
    void retryTick();
    void stopRetrying();

    // The values the page shows: the model's, except that while a handle is
    // dragged its band shows the values of the handle's place, whatever the
    // unit reports meanwhile; the drag's end writes them.
    QList<double> shownValues() const;
    int draggedBand() const { return m_drag ? m_drag->band : -1; }
    std::optional<QPointF> draggedPosition() const;

    // A handle at `offset` (in its strip): its frequency and, for bands 1 to 6,
    // its gain are stored; with send they are written, frequency first; the
    // page is rebuilt. Without send the drag goes on.
    void setGlobalEQValue(int band, QPointF offset, bool send = true);
    // A slider or value field of a band.
    void setBandValue(int band, Slider slider, double value);
    // The band switch.
    void setBandOn(int band, bool on);
    // Top bar: stored and written, no rebuild (the control shows it already).
    void setVolume(double value);
    void setOutput(int position);
    // Top bar: the EQ on/off button; rebuilds.
    void toggleSwitch();
    // The confirmed reset: writes the unit's reset and changes nothing here;
    // the unit's values show when its EQ notices come.
    void writeReset();

    // The output entry shown for a stored value: a value outside 0..2 shows
    // the first entry (and is not written back).
    static int shownOutput(int output);
    static bool switchShownOn(int eqSwitch) { return eqSwitch == 1; }
    static double shownVolume(const QList<double>& values);
    static bool isEqNotice(quint32 address);

Q_SIGNALS:
    void rebuild();

private:
    struct Drag
    {
        int band;
        QPointF position;
    };

    VNGlobalEQModel& m_model;
    VNGlobalEQGeometry m_geometry;
    QTimer* m_retryTimer;
    int m_repeats = 0;
    bool m_shown = true;
    bool m_started = false;
    std::optional<Drag> m_drag;
};
