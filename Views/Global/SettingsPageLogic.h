#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

#include "Views/Global/SettingRow.h"

class GlobalDataStruct;

// What the device settings pages show and what a choice on them does, without
// widgets. Every choice stores into the mirrored record first and then writes
// the one item to the unit; values from the unit that no option carries show
// the first option and are never written back on their own.
namespace SettingsPageLogic {

struct Context {
    QString device;    // the connected unit's name
    QString firmware;  // its firmware version text
    GlobalDataStruct* data = nullptr;
    std::function<void()> rebuild;  // redraws the page at once (rows that change what is shown)
};

// The context of the connected unit and the shared mirror.
Context current(std::function<void()> rebuild);

bool isStage(const Context& c);
bool isStomp(const Context& c);
bool isMidiUnit(const Context& c);
// The firmware with every "V" and "B" removed compared with 1.0.3: newer gives true.
bool firmwareNewerThan103(const QString& version);

// One notice range (inclusive) per page and the group request it sends.
struct PageTraffic {
    quint32 request = 0;
    QList<QPair<quint32, quint32>> notices;
};
PageTraffic inputOutputTraffic();
PageTraffic usbAudioTraffic();
PageTraffic midiTraffic();
PageTraffic controlsTraffic();  // the display request follows it, delayed
PageTraffic displayTraffic();
bool inRanges(const PageTraffic& t, quint32 address);

QList<SettingRow> inputOutputRows(const Context& c);
QList<SettingRow> usbAudioRows(const Context& c);
QList<SettingRow> midiRows(const Context& c);
QList<SettingRow> controlRows(const Context& c);
QList<SettingRow> displayRows(const Context& c);

// The controls page's pieces that tests name.
QStringList expList(const QString& device);
QString expString(const QString& device);
// The [index, value] pair the jack writes carry.
QList<int> getSendValueWithIndex(int index, int value);

// The display page's pictures for the connected variant.
QString displayPatch1ImagePath(const QString& device);
QString displayPatch2ImagePath(const QString& device);
QString displayStompImagePath(const QString& device);
QString displayFxImagePath(const QString& device);

}  // namespace SettingsPageLogic
