#pragma once

#include <QList>

class QSettings;

// The unit's output EQ: eight bands, a volume, the switch and the outputs it
// works on. Values by EQ index: band 0 at 0..2 (on, frequency, Q), band b = 1..6
// at 4b-1..4b+2 (on, frequency, Q, gain), band 7 at 27..29, the volume at 30.
class VNGlobalEQModel
{
public:
    static constexpr int kValueCount = 31;
    static constexpr int kVolumeIndex = 30;

    static VNGlobalEQModel &sharedInstance();

    int eqSwitch = 0;
    int output = 0; // 0 Unbalanced Output, 1 Balanced Output, 2 All Outputs
    QList<double> values = defaultValues();

    static QList<double> defaultValues();

    // Stores an index 0..30 (others store nothing); with send writes the
    // index and value to the unit either way.
    void setEQValue(int index, double value, bool send);
    void setEQSwitch(int value, bool send);
    void setEQOutput(int value, bool send);
    // Asks the unit to reset its EQ; the model changes when the unit reports it.
    void reset();

    // The preferences store the settings pages write through; nullptr until
    // initSPreferences has run.
    void initSPreferences();
    QSettings *preferences() const { return m_preferences; }

    void resetForTest();

private:
    VNGlobalEQModel() = default;
    QSettings *m_preferences = nullptr;
};
