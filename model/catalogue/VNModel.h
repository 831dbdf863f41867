#pragma once

#include "model/catalogue/VNKnobModel.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One effect model of a category: its algorithm code, descriptions and parameters.
class VNModel
{
public:
    QString name;
    QString module;
    std::optional<QString> classify;
    QString descriptionEN;
    QString descriptionCN;
    QString desInforCN;
    QString desInforEN;
    int code = -1;
    QList<VNKnobModelPtr> knobs;

    // The first knob whose id equals id, or nullptr.
    VNKnobModelPtr getKnobModelWithId(int id) const;

    // "User IR" for the user IR slots of the IR category (names "User IR n"), else name.
    QString getName() const;

    bool isUserIR() const;

    // Tempo-sync switch-over: the switch at position turns its partner (the knob at
    // the switch's sync position) into a note-value knob or back. Returns the
    // partner, or nullptr when the switch has no partner.
    VNKnobModelPtr switchSyncPartner(int position, bool on) const;

    // The position of the switch (type 3) that names the knob at `position` as
    // its tempo-sync partner, -1 when none does.
    int syncSwitchOf(int position) const;
};

using VNModelPtr = std::shared_ptr<VNModel>;
