#pragma once

// What the settings tests share: the writes and requests that leave through
// PresetLink, taken instead of going to a unit, and a mirror set to a variant.

#include <QByteArray>
#include <QList>
#include <QString>

#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetLink.h"
#include "res/vn_functions.h"

struct SentMessage {
    PresetLink::Kind kind;
    quint32 address;
    QByteArray payload;
    bool operator==(const SentMessage&) const = default;
};

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b & 0xFF));
    return out;
}

// Takes every message while it lives; the unit's place is empty again after.
class CapturedLink {
public:
    explicit CapturedLink(bool connected = true)
    {
        PresetLink::setSink([this, connected](PresetLink::Kind k, quint32 a, const QByteArray& p) {
            if (!connected)
                return false;
            sent.append({k, a, p});
            return true;
        });
    }
    ~CapturedLink() { PresetLink::setSink({}); }
    QList<SentMessage> writes() const
    {
        QList<SentMessage> out;
        for (const auto& m : sent)
            if (m.kind == PresetLink::Write)
                out << m;
        return out;
    }
    int requests(quint32 address) const
    {
        int n = 0;
        for (const auto& m : sent)
            n += m.kind == PresetLink::Request && m.address == address;
        return n;
    }
    QList<SentMessage> sent;
};

inline void useVariant(const QString& device, const QString& firmware = QStringLiteral("V1.0.4"))
{
    GlobalDataStruct::sharedInstance().resetForTest();
    GlobalDataStruct::sharedInstance().exp.expCtrlMode = QList<int>(device == QLatin1String("Corvane II Stage") ? 2 : 1, 0);
    GlobalDataStruct::sharedInstance().firwareVersion = firmware;
    vn_functions::setConnectedDeviceName(device);
}
