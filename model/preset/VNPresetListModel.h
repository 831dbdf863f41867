#pragma once

#include <QString>

// One entry of the unit's 300-entry preset list.
class VNPresetListModel
{
public:
    QString name;
    int id = -1; // the unit's id of the stored preset; it follows the entry when entries move
    QString patchType; // style name
    QString author;
    QString info;

    // Takes all five fields of another entry.
    void setpresetModel(const VNPresetListModel &other) { *this = other; }

    bool operator==(const VNPresetListModel &) const = default;
};
