#pragma once

#include <QList>
#include <QString>

// Routing of the two chains: sources and destinations with their parameters,
// and the split and mix nodes.
class VNModelPresetTemplate
{
public:
    // Seven sources (0..6) of four parameters per chain.
    static constexpr int kSourceCount = 7;
    static constexpr int kParamsPerSource = 4;
    static constexpr int kParamsPerChain = kSourceCount * kParamsPerSource;
    static constexpr int kNodeParamCount = 10;

    QList<int> inputSource = QList<int>(2, -1);
    QList<int> outputSource = QList<int>(2, -1);
    QList<double> inputSourceParam = QList<double>(2 * kParamsPerChain, -1.0);
    QList<double> outputSourceParam = QList<double>(2 * kParamsPerChain, -1.0);
    int splitNodeAddr = -1;
    int mixerNodeAddr = -1;
    int splitNodeMode = -1;
    int mixerNodeMode = -1;
    QList<double> splitNodeModeParam = QList<double>(kNodeParamCount, -1.0);
    QList<double> mixerNodeModeParam = QList<double>(kNodeParamCount, -1.0);
    QStringList userTemplateNames;

    // Index of parameter k of chain `chain`'s source `source`, or -1 when any of
    // them lies outside its range (chain 0..1, source 0..6, k 0..3).
    static int sourceParamIndex(int chain, int source, int k);

    // Store parameter k of the chain's current source; with send, also write it
    // to the unit. Returns false (nothing stored) for an index out of range.
    bool setInputSourceParam(int chain, int k, double value, bool send);
    bool setOutputSourceParam(int chain, int k, double value, bool send);

    // The two process-wide default parameter sets of the split node; callers copy.
    static const QList<double> &splitDefaultMode1Param();
    static const QList<double> &splitDefaultMode2Param();

    bool operator==(const VNModelPresetTemplate &) const = default;
};
