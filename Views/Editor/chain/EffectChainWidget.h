#pragma once

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Views/Editor/chain/EffectChainDragController.h"
#include "Views/Editor/chain/EffectChainGeometry.h"

class QTimer;

// One entry of the slot menu; the text is a key of the text table.
struct SlotMenuEntry {
    QString text;
    bool enabled = false;
    bool red = false;
    std::function<void()> action;
};

// The chain's picture names.
namespace ChainPictures {
QString tile(const QString& categoryName, bool on);
QString button(const QString& categoryName, bool on);
QString emptySlot();
QString ioNode();
}  // namespace ChainPictures

// The effect chain of the current preset: two rows of slots with the split and
// mix nodes, the wiring behind them and the four I/O nodes, all painted here
// from geometry computed when the chain changes. Drags run on this widget's own
// mouse events; the rules live in EffectChainDragController.
class EffectChainWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFeedbackMs = 200;
    static constexpr int kIoSizeMs = 300;
    static constexpr QRgb kWireColour = 0xFF4D412C;
    static constexpr QRgb kWireDisabledColour = 0xFF343538;
    static constexpr QRgb kNodeRing = 0xFF997D51;

    // The slot menu opens through this: window position (of the route host's
    // surface) and the entries. Unset, the window's context menu opens them.
    using MenuOpener = std::function<void(QPoint windowPos, const QList<SlotMenuEntry>& entries)>;

    explicit EffectChainWidget(EffectChainProvider* provider, QWidget* parent = nullptr);

    EffectChainProvider& provider() const { return *m_provider; }
    EffectChainDragController& drag() { return m_drag; }
    const ChainGeometry& geometryShown() const { return m_shown; }
    // Design units to widget pixels: heights (and the sides of round and
    // square things: pictures, dots, corner marks, wires) by scale(), widths
    // by scaleX(), the window's width factor, which the page sets; until it
    // does, widths take scale() as well.
    double scale() const;
    double scaleX() const { return m_scaleX > 0 ? m_scaleX : scale(); }
    void setScaleX(double factor);
    // Design units are measured from row A's top; the widget keeps the room
    // above row A (ChainMetrics::above) over it.
    QPointF toWidget(const QPointF& design) const
    {
        return QPointF(design.x() * scaleX(), (design.y() + m_metrics.above()) * scale());
    }
    QPointF toDesign(const QPointF& px) const { return QPointF(px.x() / scaleX(), px.y() / scale() - m_metrics.above()); }
    QRectF toWidget(const QRectF& design) const { return QRectF(toWidget(design.topLeft()), toWidget(design.bottomRight())); }
    // Where a tile's picture is drawn in its cell (pixels): as large as fits,
    // square and centred; and its on/off button over the picture's lower right corner.
    QRectF tilePicture(const QRectF& cellPx) const;
    QRectF buttonRect(const QRectF& cellPx, bool hover) const;
    // The selection corners around a picture drawn at picturePx (a slot's
    // tilePicture, an I/O node's square): they hug the picture, not the cell,
    // which is wider than the picture when the window is wide and low.
    QRectF selectionFrame(const QRectF& picturePx) const;

    void setMenuOpener(MenuOpener opener) { m_menuOpener = std::move(opener); }
    // The entries of the slot menu of a cell, decided now (the IR count included).
    QList<SlotMenuEntry> slotMenuEntries(const EffectItemPtr& item);

    // The I/O pictures' side now, in widget pixels (it follows size changes over 300 ms).
    double ioPictureSide() const;
    AnimationTimeline* ioSizing() const { return m_ioSize; }

    // Counters for benchmarks and tests.
    int rebuildCount() const { return m_rebuilds; }
    int paintCount() const { return m_paints; }
    // Pictures rendered from their drawings so far, and how many are kept.
    int picturesMade() const { return m_picturesMade; }
    int picturesKept() const { return int(m_pixmaps.count()); }
    int picturesKeptKiB() const { return int(m_pixmaps.totalCost()); }
    // The kept pictures' limit, in KiB of pixels; the least recently drawn go first.
    static constexpr int kPictureCacheKiB = 8 * 1024;
    void setPictureCacheLimitKiB(int kib) { m_pixmaps.setMaxCost(kib); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Rebuilds the rows from the provider and lays them out.
    void rebuild();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Hit {
        EffectItemPtr item;
        bool isIo = false;
        bool onButton = false;
    };
    Hit hitAt(const QPointF& design) const;
    QRectF ioRect(const EffectItemPtr& item) const;
    void relayout();
    void tap(const Hit& hit);
    void openSlotMenu(const EffectItemPtr& item, const QPoint& widgetPos);
    void endDrag(bool released);
    // The drag's target and drop side at the pointer.
    void updateHover();
    void setHovered(const EffectItemPtr& target, WillAcceptState side, bool accepted);
    void stepFeedback();
    qint64 clockMs() const;
    CellFeedback feedbackOf(const EffectItem* item) const;
    bool slotOn(int position) const;
    QString categoryName(int position) const;
    enum class Tone { plain, halfColour, greyed };
    // A picture rendered at a size in widget pixels.
    QPixmap picture(const QString& path, const QSizeF& pixelSize, Tone tone = Tone::plain);
    void paintCell(QPainter& p, const ChainCell& c, bool editable);
    void paintIo(QPainter& p, const EffectItemPtr& item, const QRectF& r, bool editable);
    void paintGhost(QPainter& p, const QRectF& r, const EffectItemPtr& item, double opacity);

    EffectChainProvider* m_provider;
    EffectChainDragController m_drag;
    ChainMetrics m_metrics;
    double m_scaleX = 0;
    ChainGeometry m_base;   // without hover feedback: hits and drop sides
    ChainGeometry m_shown;  // as drawn
    MenuOpener m_menuOpener;

    // Press and drag state.
    bool m_pressed = false;
    Hit m_press;
    QPointF m_pressPos;    // design units
    QPointF m_grabOffset;  // pointer inside the dragged item
    QSizeF m_ghostSize;
    QPointF m_pointer;     // design units
    WillAcceptState m_side = WillAcceptState::middle;
    bool m_inHover = false;

    // Hover feedback: the hovered cell and its animation.
    struct Feedback {
        CellFeedback from, to, now;
        qint64 startMs = -1;  // on the animation clock; -1: at rest
    };
    QHash<const EffectItem*, Feedback> m_feedback;
    QTimer* m_animTimer;
    QPointer<AnimationClock> m_clock;
    // The I/O pictures' side in pixels: from, to, and the run between them.
    double m_ioFrom = 0, m_ioTo = 0;
    AnimationTimeline* m_ioSize;

    QCache<QString, QPixmap> m_pixmaps{kPictureCacheKiB};
    int m_picturesMade = 0;
    int m_rebuilds = 0;
    int m_paints = 0;
};
