/*
 * Stores source parameters of the two chains and supplies the split node's default sets. Both
 * setters share storeSourceParam, which uses sourceParamIndex to find the place of the chain's
 * current source and, on request, writes the value through PresetLink after storing it.
 */
#include "model/preset/VNModelPresetTemplate.h"

#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"

namespace {
constexpr quint32 kChainInputParam = 0x01050003;
constexpr quint32 kChainOutputParam = 0x01050004;

bool storeSourceParam(QList<double> &params, const QList<int> &sources, int chain, int k, double value,
                      bool send, quint32 address)
{
    if (chain < 0 || chain >= sources.size())
        return false;
    // A source still at its initial -1 gives index -1, so nothing is stored or sent.
    const int index = VNModelPresetTemplate::sourceParamIndex(chain, sources[chain], k);
    if (index < 0 || index >= params.size())
        return false;
    params[index] = value;
    if (send) {
        PresetByteWriter w;
        // The message names the chain and k but not the source.
        w.i16(chain);
        w.i16(k);
        w.real(value);
        PresetLink::write(address, w.data());
    }
    return true;
}
} // namespace

int VNModelPresetTemplate::sourceParamIndex(int chain, int source, int k)
{
    if (chain < 0 || chain > 1 || source < 0 || source >= kSourceCount || k < 0 || k >= kParamsPerSource)
        return -1;
    // Chain 1, source 3, k 2 gives 28 + 12 + 2 = 42; the last valid index is 55.
    return chain * kParamsPerChain + source * kParamsPerSource + k;
}

bool VNModelPresetTemplate::setInputSourceParam(int chain, int k, double value, bool send)
{
    return storeSourceParam(inputSourceParam, inputSource, chain, k, value, send, kChainInputParam);
}

bool VNModelPresetTemplate::setOutputSourceParam(int chain, int k, double value, bool send)
{
    return storeSourceParam(outputSourceParam, outputSource, chain, k, value, send, kChainOutputParam);
}

const QList<double> &VNModelPresetTemplate::splitDefaultMode1Param()
{
    static const QList<double> values{100, 100, 46, 0, 0, 0, 0, 0, 0, 0};
    return values;
}

const QList<double> &VNModelPresetTemplate::splitDefaultMode2Param()
{
    static const QList<double> values{100, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    return values;
}
