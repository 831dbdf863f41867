#include "Widgets/controls/KnobAppearance.h"

#include "model/catalogue/VNKnobModel.h"

#include <cmath>
#include <numbers>

QList<QColor> KnobAppearance::colours(const std::optional<QString>& categoryName)
{
    const QString name = categoryName.value_or(QString());
    QList<QColor> c = VNKnobModel::progressColorsForCategory(name);
    // The knob's cabinet arc fades into the accent itself rather than orange.
    if (name == QLatin1String("CAB") && c.size() >= 2)
        c[1] = QColor::fromRgba(0xECF4B755);
    return c;
}

QString KnobAppearance::pointerAsset(int categoryIndex, const std::optional<QString>& categoryName)
{
    if (categoryIndex == -1)
        return QStringLiteral("assets/image/Module/knob_pointer.png");
    QString name = categoryName.value_or(QString()).toLower();
    name.replace(u' ', u'_');
    return QStringLiteral("assets/image/Module/edit_knob_pointer_") + name + QStringLiteral(".png");
}

QRectF KnobAppearance::arcRect(const QRectF& face)
{
    // Just inside the face, clear of the 60-pixel knob body.
    const double inset = kArcWidth / 2 + 3;
    return face.adjusted(inset, inset, -inset, -inset);
}

QPointF KnobAppearance::arcPoint(const QRectF& face, double along)
{
    const QRectF r = arcRect(face);
    const double deg = 120.0 + 300.0 * along; // clockwise from 3 o'clock, y down
    const double rad = deg * std::numbers::pi / 180.0;
    return {r.center().x() + r.width() / 2 * std::cos(rad), r.center().y() + r.height() / 2 * std::sin(rad)};
}
