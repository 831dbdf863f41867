#pragma once

#include <QString>

class VNModel;

// The asset paths of the effect pictures. Every blank of a path becomes "_".
struct EffectPictures {
    // The category column's icon: ".../Edit-ParaEdit/edit_para_icon_<name>.png".
    static QString categoryIcon(const QString& categoryName);
    // A model's own picture: ".../EffectIcons/<MODULE>/<name>.png", or
    // ".../User_IR.png" for a user IR.
    static QString modelPicture(const VNModel& model);
    // What is drawn for a model: its own picture where one exists, else the
    // picture of its classify within its module.
    static QString shownModelPicture(const VNModel& model);
    static QString classifyPicture(const QString& module, const QString& classify);
};
