#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Tables shared by the pages and the preset model: footswitch functions with
// the codes the unit stores, the lists each variant offers, the preset styles,
// the colours, and the comparison of version texts.
namespace vn_functions {

// Insertion-ordered (name, code) pairs; names in the display language active
// when the table was first built.
using FsMap = QList<QPair<QString, int>>;
const FsMap &kFSMapFunc();
// The untranslated name of a footswitch function code, or an empty text.
QString fsEnglishName(int code);

// Footswitch functions the named variant offers, translated at every call.
QStringList kFSTapListForDevice(const QString &deviceName);
// The same for the connected unit; empty without one.
QStringList kFSTapList();

const QStringList &patchFsFuncList();
const QStringList &listName_en();
const QStringList &listName();
const QList<quint32> &vn_bgColors();

// 1 when a is newer, -1 when b is newer, 0 when equal. A leading "V" or "B" is
// dropped; the dotted parts compare as integers; a part that is not a number
// compares as 0. Never fails.
int compareVersion(const QString &a, const QString &b);

// The translation used for the tables (the text table by default).
using Translator = std::function<QString(const QString &)>;
void setTranslator(Translator t);
QString translate(const QString &text);

// Name of the connected unit ("" without one), used by the variant-dependent
// lists. The device bridge gives the provider; a name set here overrides it (tests).
void setDeviceNameProvider(std::function<QString()> provider);
void setConnectedDeviceName(const QString &name);
QString connectedDeviceName();

// The version-check address for a variant: the update service's host (a
// deployment setting, https only) with the application id of the variant;
// empty for another name or while no host is set.
QString firmwareCheckUrlFor(const QString &deviceName);
void setUpdateServiceHost(const QString &host);
// Where the host comes from normally (the preferences store, given by the bridge).
void setUpdateServiceHostProvider(std::function<QString()> provider);
QString updateServiceHost();

} // namespace vn_functions
