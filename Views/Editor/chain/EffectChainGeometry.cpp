/*
 * Turns the chain's rows into rectangles for hit tests and drawing, and its routing into a wire
 * path. layoutChain places the cells and the I/O nodes and notes where the split and mix sit;
 * wireInputFor passes those places on, and chainWires joins straight runs and rounded turns from
 * them. The remaining functions pick the drop side and set the timing and anchoring of the
 * animations. Nothing here keeps state, so a change of rows, width or feedback needs a new layout.
 */
#include "Views/Editor/chain/EffectChainGeometry.h"

// Both limits belong to the middle: with cellLeft at 100, an x of 80 or 100 gives middle, 79 gives
// left and 101 gives right.
WillAcceptState dropSideFor(double x, double cellLeft)
{
    if (x < cellLeft - 20)
        return WillAcceptState::left;
    if (x > cellLeft)
        return WillAcceptState::right;
    return WillAcceptState::middle;
}

// Tests the fixed cell and not the slid tile, so the feedback cannot move a cell out from under
// the pointer. The result points into cells and must not outlive that list or a change to it.
const ChainCell* ChainGeometry::cellAt(const QPointF& p) const
{
    for (const ChainCell& c : cells)
        if (c.cell.contains(p))
            return &c;
    return nullptr;
}

const ChainCell* ChainGeometry::cellOf(const EffectItem* item) const
{
    for (const ChainCell& c : cells)
        if (c.item.get() == item)
            return &c;
    return nullptr;
}

ChainGeometry layoutChain(const QList<EffectList>& rows, double width, const ChainMetrics& m,
                          const std::function<CellFeedback(const EffectItem*)>& feedback)
{
    ChainGeometry g;
    g.width = width;
    g.height = m.height();
    const double rowLeft = m.io;
    const double rowWidth = width - 2 * m.io;
    for (int r = 0; r < rows.size() && r < 2; ++r) {
        const auto& items = rows[r].items;
        if (items.isEmpty())
            continue;
        QList<CellFeedback> fb;
        double used = 0;
        for (const auto& item : items) {
            CellFeedback f = feedback ? feedback(item.get()) : CellFeedback();
            fb.append(f);
            used += m.slot + f.leftBox + f.rightBox;
        }
        // Open boxes count as used space, so the gaps shrink and the row keeps its full width. At
        // width 1000 with eight slots of 70 and no boxes, 908 - 560 leaves 43.5 per cell, and the
        // first cell starts at 46 + 21.75 = 67.75. If the row is too narrow this goes negative and
        // the cells overlap.
        const double around = (rowWidth - used) / items.size();
        const double top = r == 0 ? 0 : m.slot + m.gap;
        double x = rowLeft;
        for (int i = 0; i < items.size(); ++i) {
            const CellFeedback& f = fb[i];
            x += around / 2;
            ChainCell c;
            c.item = items[i];
            c.row = r;
            const double tileLeft = x + f.leftBox;
            c.cell = QRectF(tileLeft, top, m.slot, m.slot);
            c.tile = c.cell.translated(0, -0.3 * m.slot * f.slide);
            // If both widths are set, both take up room but only the left box gets a rectangle.
            if (f.leftBox > 0)
                c.box = QRectF(x, top, f.leftBox, m.slot);
            else if (f.rightBox > 0)
                c.box = QRectF(tileLeft + m.slot, top, f.rightBox, m.slot);
            x += m.slot + f.leftBox + f.rightBox + around / 2;
            if (c.item->effectType == EffectType::split)
                g.splitBox = c.cell;
            else if (c.item->effectType == EffectType::mix)
                g.mixBox = c.cell;
            g.cells.append(c);
        }
    }
    const double ioTop = (m.slot - m.io) / 2;
    g.inputA = QRectF(0, ioTop, m.io, m.io);
    g.outputA = QRectF(width - m.io, ioTop, m.io, m.io);
    g.inputB = QRectF(0, g.height - ioTop - m.io, m.io, m.io);
    g.outputB = QRectF(width - m.io, g.height - ioTop - m.io, m.io, m.io);
    return g;
}

WireInput wireInputFor(const ChainGeometry& g, int split, int mix, const ChainMetrics& m)
{
    WireInput in;
    in.W = g.width;
    in.slotW = m.slot;
    in.slotH = m.slot;
    in.ioW = m.io;
    // A node without a laid-out cell is treated as absent whatever its address, since its box
    // gives no position to draw from.
    in.split = g.splitBox.isEmpty() ? -1 : split;
    in.mix = g.mixBox.isEmpty() ? -1 : mix;
    in.splitX = g.splitBox.left();
    in.mixX = g.mixBox.left();
    return in;
}

namespace {

// Corners turn by 90 degrees within 10 by 10, the square's corner being the
// control point.
constexpr double kCorner = 10;

void downThenTurn(QPainterPath& p, double dx)  // going down, turn left (dx < 0) or right
{
    const QPointF c = p.currentPosition();
    p.quadTo(QPointF(c.x(), c.y() + kCorner), QPointF(c.x() + dx, c.y() + kCorner));
}

void sideThenDown(QPainterPath& p, double dx)  // going left (dx < 0) or right, turn down
{
    const QPointF c = p.currentPosition();
    p.quadTo(QPointF(c.x() + dx, c.y()), QPointF(c.x() + dx, c.y() + kCorner));
}

void by(QPainterPath& p, double dx, double dy)
{
    p.lineTo(p.currentPosition() + QPointF(dx, dy));
}

}  // namespace

// Node addresses choose the shape of the wires, while splitX and mixX only say where they leave
// row A. Most runs are relative to the current point, so changing one length shifts everything
// after it in that stroke.
QPainterPath chainWires(const WireInput& in)
{
    QPainterPath p;
    const double w = in.ioW, W = in.W, slotW = in.slotW, slotH = in.slotH;
    const double yA = slotH / 2;
    const double yB = in.H() - slotH / 2;
    const double cS = in.splitX + slotW / 2;
    const double cM = in.mixX + slotW / 2;
    const bool hasSplit = in.split >= 0, hasMix = in.mix >= 0;
    auto rowA = [&] {
        p.moveTo(w, yA);
        p.lineTo(W - w, yA);
    };

    if (!hasSplit && !hasMix) {
        rowA();
        p.moveTo(w, yB);
        p.lineTo(W - w, yB);
        return p;
    }
    if (hasSplit) {
        if (in.split >= 6) {
            // Row A runs into row B: a serial chain.
            p.moveTo(w, yA);
            p.lineTo(cS, yA);
            by(p, 0, 33);
            downThenTurn(p, -kCorner);
            by(p, -(W - slotW - 2 * w - 10), 0);
            sideThenDown(p, -kCorner);
            by(p, 0, 23.5);
            downThenTurn(p, kCorner);
            by(p, W - w - slotW / 2 - 10, 0);
        } else if (in.split >= 1) {
            rowA();
            p.moveTo(cS, yA);
            by(p, 0, 33);
            // The run to the left cancels splitX, so with the default sizes the wire drops at x =
            // 61 for any split position. The steps 33, 10, 10, 23.5 and 10 take it from y 35 to
            // 121.5.
            downThenTurn(p, -kCorner);
            by(p, -(in.splitX - w), 0);
            sideThenDown(p, -kCorner);
            by(p, 0, 23.5);
            downThenTurn(p, kCorner);
            by(p, hasMix ? in.mixX - slotW / 2 - 20 : W - 2 * w, 0);
        } else {
            rowA();
            p.moveTo(cS, yA);
            by(p, 0, slotH + 6);
            downThenTurn(p, kCorner);
            // With a mix, the mix's own path draws row B back to joinX, which is exactly where
            // this curve ends.
            if (!hasMix)
                by(p, W - 2 * w - in.splitX, 0);
        }
    }
    if (hasMix) {
        // With the split at the end of row A, row A already ends in the split's path.
        if (!(hasSplit && in.split >= 6))
            rowA();
        // Without a split the line from the mix runs on to the chain's left edge, through inputB's
        // place.
        const double joinX = hasSplit ? in.splitX + slotW / 2 + 10 : 0;
        p.moveTo(cM, yA);
        if (in.mix >= 6) {
            by(p, 0, slotH + 6);
            downThenTurn(p, -kCorner);
            p.lineTo(joinX, yB);
        } else {
            by(p, 0, 33);
            // The detour mirrors the split's: mixX cancels out and the wire drops at W - 61, then
            // turns back left along row B.
            downThenTurn(p, kCorner);
            by(p, W - in.mixX - w - slotW, 0);
            sideThenDown(p, kCorner);
            by(p, 0, 23.5);
            downThenTurn(p, -kCorner);
            p.lineTo(joinX, yB);
        }
    }
    return p;
}

AnimationSpec ChainMotion::feedbackSpec()
{
    AnimationSpec s;
    s.durationMs = 200;
    s.curve = {QEasingCurve::OutCubic};
    return s;
}

AnimationSpec ChainMotion::ioSizeSpec()
{
    AnimationSpec s;
    s.durationMs = 300;
    s.curve = {QEasingCurve::OutCubic};
    return s;
}

QRectF ChainMotion::ioPictureRect(const QRectF& target, double shown)
{
    // The bottom edge stays put while the picture grows upwards and to both sides: a target of 46
    // at x 0, y 12 with shown at 60 gives x -7, y -2 and the same bottom, 58.
    return QRectF(target.center().x() - shown / 2, target.bottom() - shown, shown, shown);
}
