/*
 * Keeps the EQ state in one shared object and sends changes to the unit. Each setter updates the
 * model first and writes only when send is set, so a value can also be stored without being sent
 * back. A reset works the other way round: it only sends a request and leaves the model alone.
 */
#include "model/global/VNGlobalEQModel.h"

#include "model/MessageAddress.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"

#include "res/AppPreferences.h"

#include <QSettings>

VNGlobalEQModel &VNGlobalEQModel::sharedInstance()
{
    static VNGlobalEQModel instance;
    return instance;
}

QList<double> VNGlobalEQModel::defaultValues()
{
    QList<double> v(kValueCount, 0.0);
    v[1] = 20;
    v[2] = 0.71;
    const double freqs[] = {20, 100, 500, 1600, 5000, 20000};
    for (int b = 1; b <= 6; ++b) {
        // Band 3 puts its frequency 500 at index 12 and its Q 0.71 at 13; the on and gain entries
        // keep 0.
        v[4 * b] = freqs[b - 1];
        v[4 * b + 1] = 0.71;
    }
    v[28] = 20000;
    v[29] = 0.71;
    return v;
}

void VNGlobalEQModel::setEQValue(int index, double value, bool send)
{
    if (index >= 0 && index < kValueCount)
        values[index] = value;
    if (send) {
        PresetByteWriter w;
        w.i32(index);
        // Index 30 with 50.0 goes out as 1e 00 00 00 followed by the float bytes 00 00 48 42.
        w.real(value);
        PresetLink::write(MessageAddress::globalEqValue, w.data());
    }
}

void VNGlobalEQModel::setEQSwitch(int value, bool send)
{
    eqSwitch = value;
    if (send) {
        PresetByteWriter w;
        w.i32(value);
        PresetLink::write(MessageAddress::globalEqSwitch, w.data());
    }
}

void VNGlobalEQModel::setEQOutput(int value, bool send)
{
    output = value;
    if (send) {
        PresetByteWriter w;
        w.i32(value);
        PresetLink::write(MessageAddress::globalEqOutput, w.data());
    }
}

void VNGlobalEQModel::reset()
{
    PresetLink::write(MessageAddress::globalEqReset, {});
}

void VNGlobalEQModel::initSPreferences()
{
    // The application's one store; the settings pages read and write through it.
    if (!m_preferences)
        m_preferences = &AppPreferences::instance().settings();
}

// Leaves the preferences pointer as it is.
void VNGlobalEQModel::resetForTest()
{
    eqSwitch = 0;
    output = 0;
    values = defaultValues();
}
