/*
 * Holds the footswitch, style and colour tables, orders version texts and builds the firmware
 * check address. The translator, update host and unit name sit in function-local statics behind
 * setters; for the host and the name, a value set directly wins over a provider, which is asked
 * again at each read. kFSMapFunc, patchFsFuncList and listName translate once, at first use, so
 * the translator must be in place before then, while the tap lists translate at each call. The
 * slots have no lock, so setting and reading them belong on one thread.
 */
#include "res/vn_functions.h"

#include <QUrl>

namespace vn_functions {

namespace {

// A static inside the function exists from the first call on, so a caller running during static
// initialization still finds it constructed. The reference lets the setter assign in place.
Translator &translatorSlot()
{
    static Translator t;
    return t;
}

std::function<QString()> &updateHostProviderSlot()
{
    static std::function<QString()> provider;
    return provider;
}

// Empty means that no host was set directly, and updateServiceHost then asks the provider.
QString &updateHostSlot()
{
    static QString host;
    return host;
}

std::function<QString()> &deviceNameProviderSlot()
{
    static std::function<QString()> provider;
    return provider;
}

QString &deviceNameSlot()
{
    static QString name;
    return name;
}

// The unit's footswitch functions in the order the pages list them; code 14
// is not used by the unit.
const QList<QPair<const char *, int>> kFsFunctions = {
    {"FS OFF", -1},         {"A1 On/Off", 0},        {"A2 On/Off", 1},         {"A3 On/Off", 2},
    {"A4 On/Off", 3},       {"A5 On/Off", 4},        {"A6 On/Off", 5},         {"B1 On/Off", 6},
    {"B2 On/Off", 7},       {"B3 On/Off", 8},        {"B4 On/Off", 9},         {"B5 On/Off", 10},
    {"B6 On/Off", 11},      {"Ctrl 1", 12},          {"Tap Tempo", 13},        {"EXP 1/2", 41},
    {"Bank +", 15},         {"Bank -", 16},          {"Looper", 17},           {"Tuner", 18},
    {"Bypass", 19},         {"Unit Mode", 20},       {"Ctrl Temp Change", 21}, {"Patch 1", 22},
    {"Patch 2", 23},        {"Patch 3", 24},         {"Patch 4", 25},          {"Patch 5", 26},
    {"Scene 1", 27},        {"Scene 2", 28},         {"Scene 3", 29},          {"Scene 4", 30},
    {"Scene 5", 31},        {"Ctrl 2", 32},          {"Ctrl 3", 33},           {"Ctrl 4", 34},
    {"Ctrl 5", 35},         {"Ctrl 6", 36},          {"Ctrl 7", 37},           {"Patch +", 38},
    {"Patch -", 39},        {"UI Open", 40},         {"Looper Rec/Play", 42},  {"Looper Stop", 43},
    {"Looper 1/2 SPD", 44}, {"Looper REV", 45},      {"Looper FX", 46},        {"Looper Undo/Redo", 47},
    {"Drum Play/Stop", 48}, {"Looper Exit", 49},     {"Drum", 50},             {"Patch", 51},
    {"Patch/FX Slot 1", 52}, {"Patch/Sence 2", 53},  {"Patch/Bypass", 54},     {"Func Max", 55},
};

const QStringList kCommonTapHead = {
    "Looper Rec/Play", "Looper Stop", "Looper Undo/Redo", "Looper 1/2 SPD", "Looper REV",
    "Looper",          "Looper Exit", "Tuner",            "Drum",           "Drum Play/Stop",
    "Bank +",          "Bank -",      "Tap Tempo",        "Patch +",        "Patch -",
};

// These are codes 0 to 11 of kFsFunctions, and they close the list of each variant.
const QStringList kSlotSwitches = {
    "A1 On/Off", "A2 On/Off", "A3 On/Off", "A4 On/Off", "A5 On/Off", "A6 On/Off",
    "B1 On/Off", "B2 On/Off", "B3 On/Off", "B4 On/Off", "B5 On/Off", "B6 On/Off",
};

// Reads one dotted part; anything that is not a plain decimal number counts as 0
// so that a malformed version text can never stop a caller.
qlonglong partValue(const QString &part)
{
    bool ok = false;
    // An empty part, as in "1..2", and a number too large for 64 bits also leave ok false and so
    // count as 0; blanks around the digits do no harm.
    const qlonglong v = part.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QStringList versionParts(QString v)
{
    // Only one upper-case letter goes: "V1.2" gives "1" and "2", but "v1.2" keeps "v1", which
    // partValue then reads as 0.
    if (v.startsWith(QLatin1Char('V')) || v.startsWith(QLatin1Char('B')))
        v.remove(0, 1);
    return v.split(QLatin1Char('.'));
}

} // namespace

// An empty function is allowed and makes translate hand texts back unchanged. Tables that are
// already built keep their old language.
void setTranslator(Translator t)
{
    translatorSlot() = std::move(t);
}

QString translate(const QString &text)
{
    return translatorSlot() ? translatorSlot()(text) : text;
}

const FsMap &kFSMapFunc()
{
    // Built by the first caller and then shared, so the returned reference stays valid and later
    // calls cost nothing.
    static const FsMap map = [] {
        FsMap m;
        for (const auto &[name, code] : kFsFunctions) {
            QString key = translate(QString::fromLatin1(name));
            // "Tap Tempo" goes through the text table twice.
            if (code == 13)
                key = translate(key);
            m.append({key, code});
        }
        return m;
    }();
    return map;
}

QString fsEnglishName(int code)
{
    // Codes occur once in the table, so the first match is the only one: -1 gives "FS OFF", while
    // 14 or 56 falls through to the null text.
    for (const auto &[name, value] : kFsFunctions) {
        if (value == code)
            return QString::fromLatin1(name);
    }
    return {};
}

QStringList kFSTapListForDevice(const QString &deviceName)
{
    // Works on a copy, because the names are translated in place below and the shared head must
    // stay English.
    QStringList names = kCommonTapHead;
    if (deviceName == QLatin1String("Corvane II Stomp")) {
        names << "Scene 1" << "Scene 2" << "Scene 3" << "EXP 1/2" << "Unit Mode" << "Bypass";
    } else if (deviceName == QLatin1String("Corvane II MIDI")) {
        names << "EXP 1/2" << "Unit Mode" << "Scene 1" << "Scene 2" << "Scene 3" << "Scene 4" << "Bypass";
    } else {
        // Takes the Stage and also names it does not know, so a caller without a unit must not
        // rely on an empty answer here. The result has 15 head names, these 6 and the 12 slots, 33
        // in all.
        names << "Scene 1" << "Scene 2" << "Scene 3" << "Scene 4" << "Scene 5" << "EXP 1/2";
    }
    names << kSlotSwitches;
    for (QString &n : names)
        n = translate(n);
    return names;
}

QStringList kFSTapList()
{
    const QString name = connectedDeviceName();
    // Without this check an empty name would get the list for unknown names.
    if (name.isEmpty())
        return {};
    return kFSTapListForDevice(name);
}

const QStringList &patchFsFuncList()
{
    static const QStringList list = [] {
        QStringList l;
        for (const char *n : {"Patch", "Patch/FX Slot 1", "Patch/Sence 2", "Patch/Bypass"})
            l << translate(QString::fromLatin1(n));
        return l;
    }();
    return list;
}

const QStringList &listName_en()
{
    static const QStringList list = {"Rock",    "Metal", "Pop",    "Blues", "Country",
                                     "Jazz",    "Fusion", "Folk",  "Funk",  "Acoustic"};
    return list;
}

const QStringList &listName()
{
    static const QStringList list = [] {
        QStringList l;
        // Keeps the order of listName_en, so one index means the same style in both lists.
        for (const QString &n : listName_en())
            l << translate(n);
        return l;
    }();
    return list;
}

const QList<quint32> &vn_bgColors()
{
    static const QList<quint32> colors = {0xFFF4B755, 0xFFFF4848, 0xFF4F78FF, 0xFF9E55FF,
                                          0xFF4FD3FF, 0xFF85FF48, 0xFFFF8D3B};
    return colors;
}

int compareVersion(const QString &a, const QString &b)
{
    const QStringList pa = versionParts(a);
    const QStringList pb = versionParts(b);
    // The shared positions decide first, as numbers: "V1.10" against "1.9" compares 10 with 9 and
    // gives 1, where a comparison as text would put 9 ahead.
    const qsizetype common = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < common; ++i) {
        const qlonglong x = partValue(pa[i]);
        const qlonglong y = partValue(pb[i]);
        if (x > y)
            return 1;
        if (x < y)
            return -1;
    }
    for (qsizetype i = common; i < pa.size(); ++i) {
        if (partValue(pa[i]) > 0)
            return 1;
    }
    for (qsizetype i = common; i < pb.size(); ++i) {
        if (partValue(pb[i]) > 0)
            return -1;
    }
    return 0;
}

// Setting an empty text hands the choice back to the provider.
void setUpdateServiceHost(const QString &host)
{
    updateHostSlot() = host;
}

void setUpdateServiceHostProvider(std::function<QString()> provider)
{
    updateHostProviderSlot() = std::move(provider);
}

QString updateServiceHost()
{
    if (!updateHostSlot().isEmpty())
        return updateHostSlot();
    return updateHostProviderSlot() ? updateHostProviderSlot()() : QString();
}

QString firmwareCheckUrlFor(const QString &deviceName)
{
    // Settled before the host is read, so an unknown name ends here without asking the provider.
    int appId = 0;
    if (deviceName == QLatin1String("Corvane II Stage"))
        appId = 11;
    else if (deviceName == QLatin1String("Corvane II MIDI"))
        appId = 12;
    else if (deviceName == QLatin1String("Corvane II Stomp"))
        appId = 13;
    else
        return {};
    QString host = updateServiceHost().trimmed();
    if (host.isEmpty())
        return {};
    // A bare host name gets https; a setting that already names another scheme is left as it is
    // and refused by the scheme check below.
    if (!host.contains(QLatin1String("://")))
        host.prepend(QLatin1String("https://"));
    // The answer decides about downloads, so it only ever comes over TLS.
    const QUrl base(host);
    // A user name or password, a query or a fragment in the host setting is
    // refused, as downloads refuse them: the address is the host's alone.
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty() ||
        !base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment())
        return {};
    // An empty user part ("https://@host") is dropped with the rest.
    QString root = base.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The root has lost its path and ends without a slash, so the fixed path brings its own. For
    // the Stage, %1 becomes 11.
    return root + QStringLiteral("/software_info/tp5/public/index.php?s=/getAppInfo/%1/1.0.0").arg(appId);
}

void setConnectedDeviceName(const QString &name)
{
    deviceNameSlot() = name;
}

void setDeviceNameProvider(std::function<QString()> provider)
{
    deviceNameProviderSlot() = std::move(provider);
}

QString connectedDeviceName()
{
    // A name set directly hides the provider until it is set to empty again; with neither, the
    // answer is empty, which kFSTapList takes as no unit.
    if (!deviceNameSlot().isEmpty())
        return deviceNameSlot();
    return deviceNameProviderSlot() ? deviceNameProviderSlot()() : QString();
}

} // namespace vn_functions
