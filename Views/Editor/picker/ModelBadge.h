#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include "model/catalogue/VNModel.h"

class QPainter;
class QRectF;

// What sets one model's picture apart from the others of its category: a short
// mark taken from its name and a colour taken from it too, drawn as a chip over
// the picture of its classify. Derived from the catalogue alone, so nothing is
// stored on disk and the same model always looks the same.
struct ModelBadge {
    QString mark;  // one to three characters
    int hue = 0;   // 0..359, one of kHues steps
    int pattern = 0;  // 0..kPatterns-1: the chip's lower edge

    static constexpr int kHues = 12;
    static constexpr int kPatterns = 4;

    QColor colour() const;
    friend bool operator==(const ModelBadge&, const ModelBadge&) = default;

    // The mark of a name: the first letters of its words (digits kept whole),
    // at most three; a one-word name gives its first two letters.
    static QString markOf(const QString& name);
    // The badges of a category's models, by model code: the hue follows a
    // stable hash of the name, moved on (then the pattern) only where two
    // models of the category would otherwise look alike.
    static QHash<int, ModelBadge> forCategory(const QList<VNModelPtr>& models);

    // The model's picture with its badge, in `rect` (the picture's box).
    static void paint(QPainter& p, const QString& picture, const ModelBadge& badge, const QRectF& rect);
};
