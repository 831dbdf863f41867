#pragma once

#include "model/catalogue/VNModel.h"

#include <QList>
#include <QString>

#include <memory>

// One effect category (amplifiers, cabinets, delays, ...) with its models in
// catalogue order. index is the category id that presets and the unit use.
class VNModelCategory
{
public:
    QString name;
    int index = -1;
    QList<VNModelPtr> models;

    // The first model whose code equals code, or nullptr.
    VNModelPtr modelWithCode(int code) const;
    // Position of that very model object in models, or -1.
    qsizetype positionOf(const VNModel *model) const;
};

using VNModelCategoryPtr = std::shared_ptr<VNModelCategory>;
using VNModelCategoryList = QList<VNModelCategoryPtr>;
