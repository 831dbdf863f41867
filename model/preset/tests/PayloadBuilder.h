#pragma once

#include <QByteArray>
#include <QString>

#include "model/preset/PresetByteWriter.h"

// Builds a reply or write payload field by field in one expression:
//   QByteArray p = PayloadBuilder().i16(slot).i16(knob).f(0.5);
struct PayloadBuilder
{
    PresetByteWriter w;
    PayloadBuilder &i8(int v) { w.i8(v); return *this; }
    PayloadBuilder &i16(int v) { w.i16(v); return *this; }
    PayloadBuilder &i32(int v) { w.i32(v); return *this; }
    PayloadBuilder &f(double v) { w.real(v); return *this; }
    PayloadBuilder &fs(int n, double v) { for (int i = 0; i < n; ++i) w.real(v); return *this; }
    PayloadBuilder &bytes(const QByteArray &b) { w.bytes(b); return *this; }
    PayloadBuilder &text(const QString &s, int n) { w.text(s, n); return *this; }
    operator QByteArray() const { return w.data(); }
};
