#pragma once

#include "model/global/GlobalDataSections.h"
#include "res/ProjectVersion.h"

#include <QString>
#include <QVariant>

// The editor's mirror of the unit's global settings, with the heartbeat flag,
// the update flags and the version texts. Filled by the reply dispatcher; the
// settings pages store into it themselves and write through
// setGlobalControlValue.
class GlobalDataStruct
{
public:
    static GlobalDataStruct &sharedInstance();

    GlobalDataIO io;
    GlobalDataUSBAudio usbAudio;
    GlobalDataMIDI midi;
    GlobalDataEXP exp;
    GlobalDataDisplay display;
    GlobalDataDrum drum;
    GlobalSingleLevel singleLevel;
    bool heartbeatAck = false;
    bool softwareUpdateAvailable = false;
    bool firmwareUpdateAvailable = false;
    QString softwareVersion = QString::fromLatin1(vn::projectVersion());
    QString firwareVersion = QStringLiteral("1.0.0");

    // Writes one setting: an integer of `lenght` bytes, or with setExp a list of
    // two integers (index, value) as two int16. Stores nothing. Refuses (false,
    // nothing sent) a value that is not a whole number of the field's range,
    // including reals that are NaN, infinite or too large.
    bool setGlobalControlValue(quint32 address, const QVariant &value, int lenght = 1, bool setExp = false);
    // The payload setGlobalControlValue writes, or empty when it refuses the value.
    static QByteArray controlPayload(quint32 address, const QVariant &value, int lenght = 1, bool setExp = false);
    // Writes the PATCH FS FUNC code as an int32.
    bool setGlobalControlValueInt32(int code);

    // The field a one-byte item address of the io, USB audio, MIDI and display
    // groups is stored in, or nullptr for an item that is not kept.
    int *itemField(quint32 address);

    // Back to the values of a fresh instance (tests; the editor never resets).
    void resetForTest();

private:
    GlobalDataStruct();
};
