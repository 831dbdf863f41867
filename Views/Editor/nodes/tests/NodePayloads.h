#pragma once

// The payloads the node panel sends, built the way the unit reads them; the
// logic and end-to-end tests expect the same bytes.

#include <QByteArray>

#include "model/preset/PresetByteWriter.h"

namespace node_payloads {

// An input or output source: chain, value.
inline QByteArray chainValue(int chain, int value)
{
    PresetByteWriter w;
    w.i16(chain);
    w.i16(value);
    return w.data();
}

// A source parameter: chain, parameter, value.
inline QByteArray chainParam(int chain, int k, double v)
{
    PresetByteWriter w;
    w.i16(chain);
    w.i16(k);
    w.real(v);
    return w.data();
}

// A split or mix node parameter: index, value.
inline QByteArray nodeParam(int i, double v)
{
    PresetByteWriter w;
    w.i32(i);
    w.real(v);
    return w.data();
}

}  // namespace node_payloads
