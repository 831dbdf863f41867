#pragma once

#include "model/catalogue/VNModelCategory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Builds a fresh set of category, model and knob objects from the catalogue
// asset's JSON text. Nothing is shared with an earlier result, so a failed parse
// can simply be dropped by the caller.
class CatalogueParser
{
public:
    struct Result {
        bool ok = false;
        VNModelCategoryList categories; // empty unless ok
        QString error;                  // where and why the parse stopped
        QStringList warnings;           // entries that broke a constraint and were dropped
    };

    static Result parse(const QByteArray &jsonText);

    // Largest number of parameters of one slot; knob ids lie in 0..kMaxKnobs - 1.
    static constexpr int kMaxKnobs = 25;
};
