#pragma once

#include "model/preset/PresetLayout.h"

#include <QList>
#include <QString>

// The sections of one preset record. Each is built with its initial values for
// the layout current when the record is made; a parsed chunk or a reply then
// replaces whole lists, which may resize them. Plain data: the record and the
// preset controller own the rules that change them.

struct VNModelPresetInfo
{
    QString name = QStringLiteral("KX-264");
    QString patchAuthorInfo;
    QString info;
    int version = 0;
    QString pathTypeinfo; // style name

    bool operator==(const VNModelPresetInfo &) const = default;
};

// Bit s of a mask set: scene s shows scene 0's value of that item.
struct VNModelSceneFollow
{
    VNModelSceneFollow() = default;
    explicit VNModelSceneFollow(const PresetLayout &l)
        : sta(l.slotCount, -1), para(l.slotCount * 25, -1) {}

    int vol = -1;
    int bpm = -1;
    QList<int> sta;  // per slot id
    QList<int> para; // per slot id * 25 + parameter

    bool operator==(const VNModelSceneFollow &) const = default;
};

struct VNModelPresetScene
{
    VNModelPresetScene() = default;
    explicit VNModelPresetScene(const PresetLayout &l)
        : patchVol(l.sceneCount, 0), patchTempo(l.sceneCount, 0),
          effectSlotAlgroParam(l.sceneCount * l.slotCount * 25, 0.0),
          effectSlotState(l.sceneCount * l.slotCount, -1), empty(l.sceneCount, 0), follow(l) {}

    QList<int> patchVol;                 // volume x 100 per scene
    QList<int> patchTempo;               // BPM per scene
    QList<double> effectSlotAlgroParam;  // scene * N * 25 + slot * 25 + parameter
    QList<int> effectSlotState;          // scene * N + slot
    QList<int> empty;                    // 1: the scene holds values of its own
    VNModelSceneFollow follow;

    bool operator==(const VNModelPresetScene &) const = default;
};

struct VNModelPresetQKnob
{
    QList<int> obj = QList<int>(3, -1);   // target
    QList<int> param = QList<int>(3, -1); // parameter index

    bool operator==(const VNModelPresetQKnob &) const = default;
};

struct VNModelPresetFS
{
    VNModelPresetFS() = default;
    explicit VNModelPresetFS(const PresetLayout &l)
        : click(l.footswitchCount, -1), hold(l.footswitchCount, -1), comb(l.footswitchCount, -1) {}

    QList<int> click;
    QList<int> hold;
    QList<int> comb;

    bool operator==(const VNModelPresetFS &) const = default;
};

struct VNModelPresetSlot
{
    VNModelPresetSlot() = default;
    explicit VNModelPresetSlot(const PresetLayout &l)
        : seq(l.slotCount, -1), mod(l.slotCount, -1), alg(l.slotCount, -1) {}

    QList<int> seq; // slot id per chain position
    QList<int> mod; // category per slot id (7 = IR)
    QList<int> alg; // algorithm id per slot id

    bool operator==(const VNModelPresetSlot &) const = default;
};

struct VNModelPresetExp
{
    VNModelPresetExp() = default;
    explicit VNModelPresetExp(const PresetLayout &l)
        : expState(l.footswitchCount, -1), expTargetAlgorObjectList(4 * l.expPedalCount, -1),
          expTargetAlgorEffectNum(4 * l.expPedalCount, -1), expTargetAlgorMin(4 * l.expPedalCount, 0.0),
          expTargetAlgorMax(4 * l.expPedalCount, 0.0), expTargetAlgorCurve(4 * l.expPedalCount, -1.0) {}

    QList<int> expState;
    QList<int> expTargetAlgorObjectList; // pedal * 4 + k
    QList<int> expTargetAlgorEffectNum;
    QList<double> expTargetAlgorMin;
    QList<double> expTargetAlgorMax;
    QList<double> expTargetAlgorCurve;

    bool operator==(const VNModelPresetExp &) const = default;
};

struct VNModelPresetCtrl
{
    VNModelPresetCtrl() = default;
    explicit VNModelPresetCtrl(const PresetLayout &l)
        : ctrlLED(l.ctrlCount, 0), ctrlTargetSlot(l.ctrlCount * l.slotCount, 0) {}

    QList<int> ctrlLED;
    QList<int> ctrlTargetSlot; // ctrl * N + slot; 1: the switch toggles that slot

    bool operator==(const VNModelPresetCtrl &) const = default;
};
