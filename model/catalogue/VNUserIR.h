#pragma once

#include <QString>

// One user IR slot of the unit, under the name the unit reports for it.
class VNUserIR
{
public:
    VNUserIR() = default;
    explicit VNUserIR(QString irName) : name(std::move(irName)) {}

    QString name;

    bool operator==(const VNUserIR &other) const = default;
};
