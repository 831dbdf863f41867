#pragma once

#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

// Values that travel as integers but may arrive as reals (slider positions,
// float32 fields of a reply). A real is cut toward zero; NaN, infinities and
// anything outside [lo, hi] give nothing, never an undefined conversion.
namespace WholeNumber {

inline std::optional<qint64> fromReal(double v, qint64 lo, qint64 hi)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Compare as integers: a bound such as INT64_MAX becomes 2^63 as a double, and
    // converting 2^63 back is undefined.
    constexpr double kTwo63 = 9223372036854775808.0;
    const double t = std::trunc(v);
    if (t < -kTwo63 || t >= kTwo63)
        return std::nullopt;
    const auto n = static_cast<qint64>(t);
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

inline std::optional<qint64> fromVariant(const QVariant &v, qint64 lo, qint64 hi)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long: {
        const qint64 x = v.toLongLong();
        if (x < lo || x > hi)
            return std::nullopt;
        return x;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong: {
        const quint64 x = v.toULongLong();
        if (x > static_cast<quint64>(std::numeric_limits<qint64>::max()) || qint64(x) < lo || qint64(x) > hi)
            return std::nullopt;
        return qint64(x);
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return fromReal(v.toDouble(), lo, hi);
    default:
        return std::nullopt;
    }
}

// The range of a little-endian field of `bytes` bytes that the unit reads either
// signed or unsigned.
inline qint64 fieldMin(int bytes)
{
    return bytes >= 8 ? std::numeric_limits<qint64>::min() : -(qint64(1) << (8 * bytes - 1));
}

inline qint64 fieldMax(int bytes)
{
    return bytes >= 8 ? std::numeric_limits<qint64>::max() : (qint64(1) << (8 * bytes)) - 1;
}

} // namespace WholeNumber
