#pragma once

#include <QColor>
#include <QtGlobal>

// The user's accent colour, read by every view when it is built.
class VNColors {
public:
    static constexpr quint32 kDefaultAppMain = 0xFFF4B755u;

    static QColor app_main;

    // Keeps the low 32 bits of the value as an ARGB colour.
    static void setAppMainColor(qint64 argb);
};
