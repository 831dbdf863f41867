#pragma once

#include "model/preset/PresetLayout.h"
#include "model/preset/VNModelPresetSections.h"
#include "model/preset/VNModelPresetTemplate.h"

#include <QByteArray>
#include <QByteArrayView>

// Readers and writers of the bodies of the nine preset chunk types. Each reader
// parses the whole body against the layout into a fresh value and only then
// replaces its target, so a short body leaves the target untouched and answers
// false. Writers produce exactly the declared size.
namespace PresetChunkCodec {

constexpr int kInfoSize = 101;
constexpr int kKnobSize = 6;
constexpr int kTempSize = 540;
constexpr int kStSize = 8;

int fsSize(const PresetLayout &l);
int effectSize(const PresetLayout &l);
int sceneBaseSize(const PresetLayout &l); // without the follow tail
int sceneTailSize(const PresetLayout &l);
int expSize(const PresetLayout &l);
int ctrlSize(const PresetLayout &l);

// False, with layout unchanged, when the counts are not plausible for any unit.
bool readSt(QByteArrayView body, PresetLayout &layout);
bool readInfo(QByteArrayView body, VNModelPresetInfo &out);
bool readKnob(QByteArrayView body, VNModelPresetQKnob &out);
bool readFs(QByteArrayView body, const PresetLayout &l, VNModelPresetFS &out);
bool readEffect(QByteArrayView body, const PresetLayout &l, VNModelPresetSlot &out);
bool readScene(QByteArrayView body, const PresetLayout &l, VNModelPresetScene &out);
bool readTemp(QByteArrayView body, VNModelPresetTemplate &out);
bool readExp(QByteArrayView body, const PresetLayout &l, VNModelPresetExp &out);
bool readCtrl(QByteArrayView body, const PresetLayout &l, VNModelPresetCtrl &out);

QByteArray writeSt(const PresetLayout &l);
QByteArray writeInfo(const VNModelPresetInfo &in);
QByteArray writeKnob(const VNModelPresetQKnob &in);
QByteArray writeFs(const VNModelPresetFS &in, const PresetLayout &l);
QByteArray writeEffect(const VNModelPresetSlot &in, const PresetLayout &l);
QByteArray writeScene(const VNModelPresetScene &in, const PresetLayout &l);
QByteArray writeTemp(const VNModelPresetTemplate &in);
QByteArray writeExp(const VNModelPresetExp &in, const PresetLayout &l);
QByteArray writeCtrl(const VNModelPresetCtrl &in, const PresetLayout &l);

} // namespace PresetChunkCodec
