/*
 * Gives the models of a category small chips that tell them apart, and draws them. forCategory
 * takes the mark from markOf and a starting hue from the name's hash, then searches for a
 * combination not yet taken in that list. paint later needs just the finished badge and the
 * picture's path, and scales every measure to the given box.
 */
#include "Views/Editor/picker/ModelBadge.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

namespace {
// FNV-1a over the UTF-16 units: the same on every run (qHash is seeded).
quint32 stableHash(const QString& s)
{
    quint32 h = 2166136261u;
    for (QChar c : s) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}
} // namespace

QColor ModelBadge::colour() const { return QColor::fromHsv(hue, 150, 240); }

QString ModelBadge::markOf(const QString& name)
{
    QString mark;
    QStringList words;
    QString word;
    for (QChar c : name) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    // The last word has no separator after it to close it, so it is added here.
    if (!word.isEmpty())
        words << word;
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1) {
        const QString& w = words.first();
        bool digits = true;
        for (QChar c : w)
            digits = digits && c.isDigit();
        // A lone number keeps up to three digits, so "5150" gives "515", while "plexi" gives "Pl".
        return digits ? w.left(3) : w.left(1).toUpper() + w.mid(1, 1).toLower();
    }
    for (const QString& w : std::as_const(words)) {
        bool digits = true;
        for (QChar c : w)
            digits = digits && c.isDigit();
        const QString part = digits ? w : w.left(1).toUpper();
        // A part that would pass three characters ends the mark rather than being cut: "Twin
        // Reverb 65" stops at "TR", since adding "65" would make four.
        if (mark.size() + part.size() > 3)
            break;
        mark += part;
    }
    // The mark is still empty when the first word is a number of over three digits, as in "1959
    // Lead", which gives "195".
    return mark.isEmpty() ? words.first().left(3) : mark;
}

QHash<int, ModelBadge> ModelBadge::forCategory(const QList<VNModelPtr>& models)
{
    QHash<int, ModelBadge> out;
    QSet<QString> taken;
    for (const VNModelPtr& m : models) {
        if (!m)
            continue;
        ModelBadge b;
        b.mark = markOf(m->name);
        const int start = int(stableHash(m->name) % kHues);
        bool placed = false;
        // Tries all hues with one pattern before the next: from start 10 the hue steps run 10, 11,
        // 0 and on to 9, then again with pattern 1. Earlier models in the list keep their first
        // choice, so order matters. After 48 models with the same mark no combination is left, and
        // the badge keeps hue 0 and pattern 0.
        for (int step = 0; step < kHues * kPatterns && !placed; ++step) {
            const int hueStep = (start + step) % kHues;
            const int pattern = (step / kHues) % kPatterns;
            const QString key = b.mark + QLatin1Char('|') + QString::number(hueStep) + QLatin1Char('|')
                                + QString::number(pattern);
            if (taken.contains(key))
                continue;
            taken.insert(key);
            b.hue = hueStep * (360 / kHues);
            b.pattern = pattern;
            placed = true;
        }
        out.insert(m->code, b);
    }
    return out;
}

void ModelBadge::paint(QPainter& p, const QString& picture, const ModelBadge& badge, const QRectF& rect)
{
    AppImages::paint(p, picture, rect);
    if (badge.mark.isEmpty())
        return;
    // In the picture's own units (68 wide): a chip in the upper right corner.
    const double u = std::min(rect.width(), rect.height()) / 68.0;
    // Centres a square of 68 units in the box, so in a wide or tall box the chip stays with the
    // square and not with the box's corner.
    const QPointF origin(rect.center().x() - 34 * u, rect.center().y() - 34 * u);
    const QRectF chip(origin.x() + 34 * u, origin.y() + 3 * u, 31 * u, 19 * u);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(chip, 4 * u, 4 * u);
    p.fillPath(path, badge.colour());
    // The chip's lower edge: plain, a notch, a step or two dots.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF18191B));
    const double y = chip.bottom() - 4 * u;
    switch (badge.pattern) {
    case 1: p.drawRect(QRectF(chip.center().x() - 3 * u, y + 1.5 * u, 6 * u, 2.5 * u)); break;
    case 2: p.drawRect(QRectF(chip.left() + 4 * u, y + 1.5 * u, chip.width() / 2 - 4 * u, 2.5 * u)); break;
    case 3:
        p.drawEllipse(QPointF(chip.left() + 8 * u, y + 2 * u), 1.5 * u, 1.5 * u);
        p.drawEllipse(QPointF(chip.right() - 8 * u, y + 2 * u), 1.5 * u, 1.5 * u);
        break;
    default: break;
    }
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setBold(true);
    f.setPixelSize(std::max(6, qRound((badge.mark.size() > 2 ? 10 : 12) * u)));
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFF101010));
    // Raising the bottom more than the top moves the centred text up by 2 units, away from the
    // pattern on the lower edge.
    p.drawText(chip.adjusted(0, -1 * u, 0, -3 * u), Qt::AlignCenter, badge.mark);
    p.restore();
}
