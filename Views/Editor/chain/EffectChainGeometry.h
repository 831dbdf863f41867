#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <functional>

#include "provider/EffectChainProvider.h"
#include "vn_components_package/AnimationTimeline.h"

// Sizes of the chain in design units (the 1300 x 740 layout).
struct ChainMetrics {
    double slot = 70;
    double dot = 16;
    double io = 46;
    double emptyW = 55;
    double emptyH = 62;
    double gap = 20;
    // The rows' height; row A's top is at 0.
    double height() const { return 2 * slot + gap; }
    // Room kept above row A, so a row A tile slid up by the hover feedback
    // (0.3 of its height) is drawn whole inside the chain's area.
    double above() const { return 0.3 * slot; }
    // The chain area's height: the room above row A and the rows.
    double areaHeight() const { return above() + height(); }
};

// The chain's animations. The hover feedback's boxes and slide change over
// 200 ms on an ease-out cubic curve; an I/O picture's size changes over 300 ms
// on the same curve, anchored at its bottom centre.
struct ChainMotion {
    static AnimationSpec feedbackSpec();
    static AnimationSpec ioSizeSpec();
    // Where an I/O picture of side `shown` is drawn for its cell `target`.
    static QRectF ioPictureRect(const QRectF& target, double shown);
};

enum class WillAcceptState { left, middle, right };

// Drop side of a drag move: x is the left edge of the drag feedback, cellLeft
// the cell's left edge, both in window coordinates. The middle band is the 20
// units left of the cell's edge.
WillAcceptState dropSideFor(double x, double cellLeft);

// What the hovered cell shows while a drag is over it: box widths (0..slot)
// left and right of the tile, and the tile's upward slide (0..1 of its height).
struct CellFeedback {
    double leftBox = 0;
    double rightBox = 0;
    double slide = 0;
    bool isZero() const { return leftBox == 0 && rightBox == 0 && slide == 0; }
};

struct ChainCell {
    EffectItemPtr item;
    int row = 0;
    QRectF cell;  // the slot-size cell, where hits and the drop side are measured
    QRectF tile;  // where the tile is drawn (moved by the hover feedback)
    QRectF box;   // the open ghost box, or empty
};

struct ChainGeometry {
    double width = 0;
    double height = 0;
    QList<ChainCell> cells;
    QRectF inputA, outputA, inputB, outputB;
    QRectF splitBox, mixBox;  // the node cells, empty without the node

    // The cell (row cells first) at a point, or null.
    const ChainCell* cellAt(const QPointF& p) const;
    const ChainCell* cellOf(const EffectItem* item) const;
};

// Lays the rows out over a chain area of `width` design units: each row inset by
// the I/O node width, its cells side by side with equal free space around them.
ChainGeometry layoutChain(const QList<EffectList>& rows, double width, const ChainMetrics& m = ChainMetrics(),
                          const std::function<CellFeedback(const EffectItem*)>& feedback = {});

// The wiring behind the cells for the routing of a laid-out chain.
struct WireInput {
    double W = 0;  // chain width
    double slotW = 70, slotH = 70, ioW = 46;
    int split = -1, mix = -1;  // node addresses
    double splitX = 0, mixX = 0;  // left edge of the node cells
    double H() const { return 2 * slotH + 16; }
};
WireInput wireInputFor(const ChainGeometry& g, int split, int mix, const ChainMetrics& m = ChainMetrics());
QPainterPath chainWires(const WireInput& in);
