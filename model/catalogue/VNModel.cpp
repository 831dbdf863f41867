/*
 * Finds knobs within one model and follows the tempo-sync link between a switch and its partner.
 * That link, sync, is a position in knobs and not an id, so reordering the list breaks it.
 */
#include "model/catalogue/VNModel.h"

VNKnobModelPtr VNModel::getKnobModelWithId(int knobId) const
{
    for (const auto &k : knobs) {
        if (k->id == knobId)
            return k;
    }
    return nullptr;
}

bool VNModel::isUserIR() const
{
    return module == QLatin1String("IR") && name.contains(QLatin1String("User IR"));
}

QString VNModel::getName() const
{
    return isUserIR() ? QStringLiteral("User IR") : name;
}

VNKnobModelPtr VNModel::switchSyncPartner(int position, bool on) const
{
    if (position < 0 || position >= knobs.size())
        return nullptr;
    const int partner = knobs.at(position)->sync;
    if (partner < 0 || partner >= knobs.size())
        return nullptr;
    const VNKnobModelPtr &k = knobs.at(partner);
    k->applySyncMode(on);
    return k;
}

int VNModel::syncSwitchOf(int position) const
{
    if (position < 0 || position >= knobs.size())
        return -1;
    // Follows the link backwards: when the switch at 2 has sync 5, asking for 5 gives 2.
    for (qsizetype p = 0; p < knobs.size(); ++p) {
        const VNKnobModelPtr &k = knobs.at(p);
        if (k && p != position && k->type == VNKnobModel::Switch && k->sync == position)
            return int(p);
    }
    return -1;
}
