#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "vn_components_package/RouteHost.h"

class EQSliderWidget;
class QScrollArea;
class QTimer;
class AnimationTimeline;
class DrumPatternList;

// The drum pop-up: play, tempo, volume, Drum Sync and the pattern list. Each
// change goes into the drum record and is written at once; the unit's drum
// notices update what it shows while it is open. Its subscriptions, timers and
// animations are its children and end with it; the sync-follows-scene rule
// lives in DrumTempoFollower, which outlives it.
class DrumAlert : public QWidget {
    Q_OBJECT
public:
    using PlayChanged = std::function<void(bool)>;

    struct Shown {
        int tempo = 40;
        int pattern = 0;
        int sync = 0;
        int play = 0;
        int volume = 0;
    };

    // Opens the pop-up on the route host of the context's window.
    static DrumAlert* open(QWidget* context, const QStringList& names, PlayChanged playChanged);
    // The pop-up on screen, if any.
    static DrumAlert* current();

    DrumAlert(const QStringList& names, PlayChanged playChanged, QWidget* parent = nullptr);
    ~DrumAlert() override;

    const Shown& shown() const { return m_shown; }
    const QStringList& names() const { return m_names; }
    EQSliderWidget* tempoSlider() const { return m_tempo; }
    EQSliderWidget* volumeSlider() const { return m_volume; }
    QScrollArea* patternArea() const { return m_area; }
    Route* route() const { return m_route; }
    // Closes the pop-up by its own route handle.
    void close();

    // The user's intents (the controls call these; tests may too).
    void togglePlay();
    void toggleSync();
    void tempoChanged(double value);
    void volumeChanged(double value);
    void patternTapped(int row);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void onNotice(int address);
    void setShownTempo(int bpm);
    void scrollToCurrent();
    bool write(quint32 address, int value);

    QStringList m_names;
    PlayChanged m_playChanged;
    Shown m_shown;
    EQSliderWidget* m_tempo = nullptr;
    EQSliderWidget* m_volume = nullptr;
    QScrollArea* m_area = nullptr;
    DrumPatternList* m_list = nullptr;
    QTimer* m_scrollTimer = nullptr;
    AnimationTimeline* m_scroll = nullptr;
    QPointer<Route> m_route;
    QPointer<RouteHost> m_host;
    enum class Press { none, play, sync, close } m_press = Press::none;
};
