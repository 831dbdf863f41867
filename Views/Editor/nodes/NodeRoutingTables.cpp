/*
 * Holds the routing choices for the two chains and the text key that goes with each stored value.
 * One static table gives, for each output list, the keys by value and a separate menu in display
 * order; a marker stands in for the main output and is replaced when a list is read for a variant.
 * A caller gets the variant from the device name, picks chain B's list with bOutputKind, then uses
 * outputList to name a value or outputMenu to offer choices.
 */
#include "Views/Editor/nodes/NodeRoutingTables.h"

namespace NodeRoutingTables {

namespace {
const QString kFx = QStringLiteral("FX Send");
const QString kChainB = QStringLiteral("Chain B");
const QString kNone = QStringLiteral("None");
const QString kUnbal = QStringLiteral("Unbalanced");
const QString kBal = QStringLiteral("Balanced & Phones");
const QString kMain = QStringLiteral("\x01main");  // stands for the variant's main output name

struct ListRow {
    OutputList list;
    QStringList byValue;                          // position = value
    QList<QPair<QString, int>> menu;              // the map, in its order
};

const QList<ListRow>& rows()
{
    static const QList<ListRow> table = {
        {OutputList::aOutput,
         {kMain, kFx, kChainB, QString(), kUnbal, kBal},
         {{kMain, kOutMain}, {kUnbal, kOutUnbalanced}, {kBal, kOutBalancedPhones}, {kFx, kOutFxSend}, {kChainB, kOutChainB}}},
        {OutputList::bOutput,
         {kMain, kFx, QString(), kNone, QString(), QString()},
         {{kMain, kOutMain}, {kFx, kOutFxSend}, {kNone, kOutNone}}},
        {OutputList::bWhenAFxSend,
         {kMain, kFx, QString(), kNone, kUnbal, kBal},
         {{kMain, kOutMain}, {kUnbal, kOutUnbalanced}, {kBal, kOutBalancedPhones}, {kFx, kOutFxSend}, {kNone, kOutNone}}},
        {OutputList::bWhenSplitAtEnd,
         {kMain, kFx, QString(), kNone, kUnbal, kBal},
         {{kMain, kOutMain}, {kUnbal, kOutUnbalanced}, {kBal, kOutBalancedPhones}, {kFx, kOutFxSend}, {kNone, kOutNone}}},
        {OutputList::bWhenAOnBalanced,
         {QString(), kFx, QString(), kNone, kUnbal, kBal},
         {{kUnbal, kOutUnbalanced}, {kBal, kOutBalancedPhones}, {kFx, kOutFxSend}, {kNone, kOutNone}}},
    };
    return table;
}

// The reference points into the static table, so it stays valid. A list without a row falls back
// to the first one, aOutput; a new OutputList therefore needs its own row.
const ListRow& row(OutputList list)
{
    for (const ListRow& r : rows())
        if (r.list == list)
            return r;
    return rows().front();
}

QString named(const QString& key, Variant v)
{
    return key == kMain ? mainOutput(v) : key;
}
}  // namespace

Variant variantOfDevice(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stage"))
        return Variant::stage;
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return Variant::stomp;
    return Variant::other;
}

QStringList aInputSources()
{
    return {QStringLiteral("Input"), QStringLiteral("FX Return"), QStringLiteral("USB Out 3/4"),
            QStringLiteral("USB Out 5/6"), QStringLiteral("USB Out 7/8")};
}

// Appending to the five shared sources puts "Chain A" at 5 and "None" at 6, matching kInputChainA
// and kInputNone; a source added to the shared list would shift both.
QStringList bInputSources()
{
    return aInputSources() << QStringLiteral("Chain A") << QStringLiteral("None");
}

QStringList inputChannels()
{
    return {QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("Sum"), QStringLiteral("Stereo")};
}

QStringList splitModes()
{
    return {QStringLiteral("I"), QStringLiteral("II")};
}

QString mainOutput(Variant v)
{
    return v == Variant::stage ? QStringLiteral("All Output") : QStringLiteral("Output");
}

// Not filtered by variant: on the Stomp, value 4 still gets its name although outputMenu does not
// offer it.
QStringList outputList(OutputList list, Variant v)
{
    QStringList out;
    for (const QString& key : row(list).byValue)
        out << named(key, v);
    return out;
}

QList<OutputEntry> outputMenu(OutputList list, Variant v)
{
    QList<OutputEntry> out;
    for (const auto& [key, value] : row(list).menu) {
        // Filtered by value, never by the shown (translated) text.
        if (v == Variant::stomp && (value == kOutUnbalanced || value == kOutBalancedPhones))
            continue;
        out.append({named(key, v), value});
    }
    return out;
}

// The order of the tests decides overlaps. (5, true) gives bWhenAOnBalanced, where the main output
// has no name, and (1, true) gives bWhenSplitAtEnd rather than bWhenAFxSend.
OutputList bOutputKind(int aDestination, bool splitAtEnd)
{
    if (aDestination == kOutUnbalanced || aDestination == kOutBalancedPhones)
        return OutputList::bWhenAOnBalanced;
    if (splitAtEnd)
        return OutputList::bWhenSplitAtEnd;
    if (aDestination == kOutFxSend)
        return OutputList::bWhenAFxSend;
    return OutputList::bOutput;
}

}  // namespace NodeRoutingTables
