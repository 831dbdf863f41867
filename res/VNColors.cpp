/*
 * Keeps one shared accent colour, replaceable from a 64-bit ARGB number.
 */
#include "res/VNColors.h"

QColor VNColors::app_main = QColor::fromRgba(VNColors::kDefaultAppMain);

void VNColors::setAppMainColor(qint64 argb)
{
    app_main = QColor::fromRgba(static_cast<QRgb>(static_cast<quint64>(argb) & 0xFFFFFFFFull));
}
