#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// What a knob face looks like for its category, and where its arc runs: the
// one mapping from a position on the arc to pixels, shared by painting and by
// tests that probe the painted face.
class KnobAppearance
{
public:
    static constexpr double kFaceSize = 84;
    static constexpr double kBackgroundSize = 60;
    static constexpr double kPointerSize = 80;
    static constexpr double kArcWidth = 3;

    // Arc colours of a category name (none or unknown: the three-colour fallback).
    static QList<QColor> colours(const std::optional<QString>& categoryName);
    // "assets/image/Module/knob_pointer.png" without a category, otherwise the
    // category's pointer ("" names the pointer of an index without a category).
    static QString pointerAsset(int categoryIndex, const std::optional<QString>& categoryName);
    static QString backgroundAsset() { return QStringLiteral("assets/image/Module/knob_bg.png"); }
    static QColor trackColour() { return QColor::fromRgba(0xFF1D1E1F); }

    // The circle the arc's centre line follows inside a face of `face`.
    static QRectF arcRect(const QRectF& face);
    // The point of the arc's centre line at `along` (0 start .. 1 end).
    static QPointF arcPoint(const QRectF& face, double along);
};
