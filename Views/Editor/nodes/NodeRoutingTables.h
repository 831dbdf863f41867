#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The option lists of the routing node panel, declared once. Texts are the
// English keys of the text table (the split modes "I" and "II" stay as they
// are); the panel translates them when it is created.
namespace NodeRoutingTables {

enum class Variant { stage, stomp, other };
Variant variantOfDevice(const QString& deviceName);

// Chain input sources, value = position.
constexpr int kInputChainA = 5;
constexpr int kInputNone = 6;
// Output destinations.
constexpr int kOutMain = 0;
constexpr int kOutFxSend = 1;
constexpr int kOutChainB = 2;
constexpr int kOutNone = 3;
constexpr int kOutUnbalanced = 4;
constexpr int kOutBalancedPhones = 5;
constexpr int kOutLast = 5;

QStringList aInputSources();
QStringList bInputSources();
QStringList inputChannels();
QStringList splitModes();

// The main output's name: "All Output" on the Stage, "Output" elsewhere.
QString mainOutput(Variant v);

// Which B output list applies (see bOutputKind).
enum class OutputList { aOutput, bOutput, bWhenAFxSend, bWhenSplitAtEnd, bWhenAOnBalanced };

// A menu entry: the text key and the destination it stands for.
struct OutputEntry {
    QString key;
    int value = 0;
    bool operator==(const OutputEntry&) const = default;
};

// Position = destination value; an empty key marks a value the list does not name.
QStringList outputList(OutputList list, Variant v);
// The menu in its order (the map's order), with the variant's filter applied:
// the Stomp offers neither "Unbalanced" nor "Balanced & Phones".
QList<OutputEntry> outputMenu(OutputList list, Variant v);

// B output's list: by chain A's destination and whether the split stands at 6.
OutputList bOutputKind(int aDestination, bool splitAtEnd);

}  // namespace NodeRoutingTables
