/*
 * Searches the category's models in list order, by code or by object identity, so an equal copy
 * has no position.
 */
#include "model/catalogue/VNModelCategory.h"

VNModelPtr VNModelCategory::modelWithCode(int wanted) const
{
    for (const auto &m : models) {
        if (m->code == wanted)
            return m;
    }
    return nullptr;
}

qsizetype VNModelCategory::positionOf(const VNModel *model) const
{
    for (qsizetype i = 0; i < models.size(); ++i) {
        if (models.at(i).get() == model)
            return i;
    }
    return -1;
}
