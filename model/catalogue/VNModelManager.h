#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The DSP cost table: category name -> cost of each model by its position in the
// category (catalogue order, before any filtering). Starts with built-in figures;
// the unit's algorithm-times reply replaces them per category at connection.
class VNModelManager
{
public:
    using AlgTimeTable = QHash<QString, QList<int>>;

    // The process-wide table, read by the model picker.
    static AlgTimeTable algTimes;

    static const AlgTimeTable &builtInAlgTimes();
    // Puts the built-in figures back (start-up state; tests).
    static void resetAlgTimes();

    // Applies an algorithm-times reply: for the category indexes 0, 1, 2, ... in
    // turn a signed 16-bit count and that many signed 16-bit costs (little-endian).
    // categoryName gives the catalogue name of an index (nothing: the block is
    // skipped). A block whose count runs past the end stops the reply: blocks
    // before it stay applied and the result is false.
    using CategoryNameOf = std::function<std::optional<QString>(int categoryIndex)>;
    static bool loadAlgTime(QByteArrayView reply, const CategoryNameOf &categoryName);
};
