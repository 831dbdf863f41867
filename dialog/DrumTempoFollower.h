#pragma once

#include <QObject>

// Keeps the drum record's tempo on the current scene's own tempo while Drum Sync
// is on. It lives for the whole run and is made once, the first time the drum
// pop-up opens, so a scene change updates the tempo exactly once however often
// the pop-up was opened. Nothing is written: the unit follows the patch tempo by
// itself while sync is on.
class DrumTempoFollower : public QObject {
    Q_OBJECT
public:
    static DrumTempoFollower& instance();

    // How many scene changes moved the record's tempo (tests count with it).
    int followCount() const { return m_follows; }

Q_SIGNALS:
    void tempoFollowed(int bpm);

private:
    DrumTempoFollower();
    void onSceneNotice();

    int m_follows = 0;
};
