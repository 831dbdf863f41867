#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include "model/preset/PresetLink.h"

#include <deque>
#include <functional>

class VNModelManagerCenter;

// The road of the user's edits to the unit. A write leaves at once unless an
// earlier write still waits for the pause the unit needs after a slot is
// cleared; then it queues behind that one, so the unit always sees the edits in
// the order they were made and the UI thread never sleeps.
class PresetEditOutbox : public QObject
{
public:
    static PresetEditOutbox &instance();

    // Hears what became of a write when it leaves the outbox for the library.
    using Left = std::function<void(const PresetLink::Sent &)>;

    // False when the write could not be handed to the unit (none connected).
    // `left` is called when the write leaves: at once, or after the writes
    // waiting before it.
    bool write(quint32 address, const QByteArray &payload, Left left = {});
    // Leaves `pauseMs` (nominal, scaled by the link timing) after the write before it.
    void writeAfterPause(int pauseMs, quint32 address, const QByteArray &payload, Left left = {});

    bool pending() const { return !m_queue.empty(); }
    void clear();

private:
    PresetEditOutbox();
    void pump();
    void armFront();

    struct Entry
    {
        int pauseMs = 0;
        quint32 address = 0;
        QByteArray payload;
        Left left;
    };
    std::deque<Entry> m_queue;
    QTimer m_timer;
    bool m_watchingDisconnect = false;
};

// The catalogue the edits consult.
VNModelManagerCenter *presetEditCatalogue();
void setPresetEditCatalogue(VNModelManagerCenter *catalogue);
