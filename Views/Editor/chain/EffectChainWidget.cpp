/*
 * Paints the chain of the current preset and turns mouse and key input on it into taps, drags and
 * a slot menu. A change of the provider or a matching bus event leads to rebuild, which refreshes
 * the provider's items and lets relayout compute two geometries: m_base, free of hover feedback,
 * answers hit tests, while m_shown, with the feedback worked in, is what paintEvent draws. A left
 * press is only remembered; a later move turns it into a drag held by m_drag, a release into a
 * tap. During a drag updateHover finds the target and drop side, setHovered sets the feedback's
 * goals and stepFeedback moves towards them. endDrag then hands over the side that updateHover
 * found last.
 */
#include "Views/Editor/chain/EffectChainWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Views/Editor/border/VnBorder.h"
#include "Views/Editor/chain/SlotMenuEntryView.h"
#include "Widgets/popups/ContextMenu.h"
#include "dialog/DialogHelper.h"
#include "dialog/Toast.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl_editsSupport.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

constexpr int kIrCategory = 7;
// Copy reads the parameters 0 to 24 of a slot.
constexpr int kParams = 25;

QString pictureName(QString path)
{
    // The path comes in by value, so replacing in place leaves the caller's string alone. A
    // category "Amp Sim" ends up as amp_sim in the file name.
    return path.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Row B's dimming and the greyed I/O nodes: the picture's saturation taken
// toward grey by `amount`.
QImage desaturated(const QImage& src, double amount, double keep = 1.0)
{
    // Premultiplied channels are no larger than alpha, and neither is their grey, so mixing the
    // two and scaling by a keep of at most 1 gives valid pixels without dividing by alpha. With
    // red 200, grey 100 and amount 0.5 the result is 150; with amount 1 and keep 0.55 it is 55.
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int g = qGray(c);
            auto mixc = [&](int v) { return int((v + (g - v) * amount) * keep); };
            line[x] = qRgba(mixc(qRed(c)), mixc(qGreen(c)), mixc(qBlue(c)), qAlpha(c));
        }
    }
    return img;
}

bool isSlot(const EffectItemPtr& item)
{
    // A null item is no slot, and neither are split and mix nodes or I/O nodes, so callers can
    // pass a cell's item unchecked.
    return item && (item->effectType == EffectType::effect || item->effectType == EffectType::none);
}

}  // namespace

QString ChainPictures::tile(const QString& categoryName, bool on)
{
    return pictureName(QStringLiteral("assets/image/Edit-EffectChain/edit_chain_icon_") + categoryName.toLower()
                       + QLatin1Char('_') + (on ? QStringLiteral("on") : QStringLiteral("off"))
                       + QStringLiteral(".png"));
}

QString ChainPictures::button(const QString& categoryName, bool on)
{
    // Switched off, the button looks the same for all categories, so the name plays no part.
    if (!on)
        return QStringLiteral("assets/image/Edit-EffectChain/edit_chain_btn_module_off.png");
    return pictureName(QStringLiteral("assets/image/Edit-EffectChain/edit_chain_btn_") + categoryName.toLower()
                       + QStringLiteral("_on.png"));
}

QString ChainPictures::emptySlot()
{
    return QStringLiteral("assets/image/Edit-EffectChain/edit_chain_btn_add_module.png");
}

QString ChainPictures::ioNode()
{
    return QStringLiteral("assets/image/Edit/icon_chain_io.png");
}

// The provider is dereferenced right here and kept as a plain pointer, so it must not be null and
// must outlive the widget. The clock is picked once, at construction.
EffectChainWidget::EffectChainWidget(EffectChainProvider* provider, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_drag(*provider)
    , m_animTimer(new QTimer(this))
    , m_clock(AnimationClock::current())
    , m_ioSize(new AnimationTimeline(ChainMotion::ioSizeSpec(), this))
{
    setObjectName(QStringLiteral("EffectChainWidget"));
    // Without tracking, moves arrive only while a button is held, and the on/off button could not
    // grow under a free pointer.
    setMouseTracking(true);
    // A click has to give the widget focus, or Escape would not reach keyPressEvent during a drag.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // About 60 steps a second. The interval sets only how often the feedback is redrawn; its
    // progress comes from the clock, so late ticks do not slow it down.
    m_animTimer->setInterval(16);
    connect(m_animTimer, &QTimer::timeout, this, &EffectChainWidget::stepFeedback);
    // A clock that tests move by hand steps the feedback itself.
    if (m_clock->isManual())
        connect(m_clock, &AnimationClock::advanced, this, [this] {
            // Moving the clock by hand steps the feedback only while the timer runs, that is,
            // while some cell is still in motion.
            if (m_animTimer->isActive())
                stepFeedback();
        });
    connect(m_ioSize, &AnimationTimeline::changed, this, qOverload<>(&QWidget::update));
    connect(m_provider, &EffectChainProvider::changed, this, &EffectChainWidget::rebuild);
    auto& bus = GlobalEventBus::instance();
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        // Level meters and operation results change nothing the chain shows.
        const auto a = static_cast<quint32>(e.address);
        if (a == MessageAddress::meterLevels || a == MessageAddress::meterLevelsPair
            || a == MessageAddress::operationResult)
            return;
        rebuild();
    });
    bus.on<VNloadJsonFinishEvent>(this, [this](const VNloadJsonFinishEvent&) { rebuild(); });
    bus.on<QString>(this, [this](const QString& text) {
        if (text == QLatin1String("effectRefresh"))
            rebuild();
    });
    // The first layout is made here, so that geometry exists before the first event arrives.
    rebuild();
}

double EffectChainWidget::scale() const
{
    // With an area height of 200, a widget 300 pixels high has scale 1.5. The floor of 0.2 keeps
    // the factor above zero while the widget has no height, since toDesign divides by it.
    return std::max(0.2, height() / m_metrics.areaHeight());
}

QSize EffectChainWidget::sizeHint() const
{
    return QSize(qRound(ScreenAdapt::w(760)), qRound(ScreenAdapt::h(m_metrics.areaHeight())));
}

QSize EffectChainWidget::minimumSizeHint() const
{
    // Falls back to 1 and not to scale(), which follows the current height and would make the
    // minimum width change with it.
    const double sx = m_scaleX > 0 ? m_scaleX : 1.0;
    // Room for six slots, two I/O nodes and four gaps of 16 design units. The least height is the
    // one at which scale() is 1.
    return QSize(qRound((6 * m_metrics.slot + 2 * m_metrics.io + 4 * 16) * sx), qRound(m_metrics.areaHeight()));
}

void EffectChainWidget::setScaleX(double factor)
{
    // Zero marks the factor as unset, so zero and negative values are turned away here and cannot
    // bring that state back.
    if (factor <= 0 || factor == m_scaleX)
        return;
    m_scaleX = factor;
    // The minimum width depends on the factor, so the parent layout has to ask for it again.
    updateGeometry();
    relayout();
}

void EffectChainWidget::rebuild()
{
    ++m_rebuilds;
    // Refreshing the items comes before the layout, which reads the provider's list.
    m_provider->initData();
    relayout();
    // A rebuild replaces every cell; an effect held over the chain goes on
    // hovering the cell now under the pointer (an effect's hover moves nothing).
    // A node's hover moves the node, so it waits for the pointer to move.
    if (m_drag.active() && m_drag.record().source == EffectChainDragController::Source::effect && !m_inHover) {
        // updateHover can call enter on the controller. Should that lead to another rebuild, the
        // flag keeps it from entering updateHover a second time.
        m_inHover = true;
        updateHover();
        m_inHover = false;
    }
}

// The order matters: m_base first, because it decides which feedback entries still have a cell,
// then m_shown, which reads the entries that are left.
void EffectChainWidget::relayout()
{
    // The layout works in design units: 900 pixels at a width factor of 1.5 are 600 units.
    const double w = width() / scaleX();
    // Hits are tested against this layout. If they used the one with open drop boxes, a cell
    // pushed aside by its own box could slip from under a resting pointer and the target would
    // flicker.
    m_base = layoutChain(m_provider->list, w, m_metrics);
    // Feedback of cells that a rebuild replaced has nothing left to show.
    for (auto it = m_feedback.begin(); it != m_feedback.end();) {
        // The key is a bare address that may belong to an item already gone, so it is only
        // compared and not dereferenced.
        if (!m_base.cellOf(it.key()))
            it = m_feedback.erase(it);
        else
            ++it;
    }
    m_shown = layoutChain(m_provider->list, w, m_metrics, [this](const EffectItem* i) { return feedbackOf(i); });
    update();
}

void EffectChainWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The I/O pictures follow the new scale from the side they show now.
    const double side = m_metrics.io * scale();
    // The first resize has no earlier size to move from, so the side is set at once without a run.
    if (m_ioTo <= 0) {
        m_ioFrom = m_ioTo = side;
        m_ioSize->jumpTo(1);
    } else if (side != m_ioTo) {
        // The side shown now must be read before m_ioTo changes and the timeline is set back, as
        // it is computed from both. Halfway from 40 to 60 it is 50, and a new goal of 80 then
        // starts from 50 with no jump.
        m_ioFrom = ioPictureSide();
        m_ioTo = side;
        m_ioSize->jumpTo(0);
        m_ioSize->forward();
    }
    relayout();
}

qint64 EffectChainWidget::clockMs() const
{
    // The clock the widget was made with; a test's clock that has gone leaves the steady one.
    return m_clock ? m_clock->nowMs() : AnimationClock::current()->nowMs();
}

double EffectChainWidget::ioPictureSide() const
{
    // At timeline value 0 this is the old side, at 1 the new one.
    return m_ioFrom + (m_ioTo - m_ioFrom) * m_ioSize->value();
}

CellFeedback EffectChainWidget::feedbackOf(const EffectItem* item) const
{
    const auto it = m_feedback.constFind(item);
    // A cell without an entry takes default feedback, the same value that setHovered uses to close
    // a box.
    return it == m_feedback.constEnd() ? CellFeedback() : it->now;
}

void EffectChainWidget::setHovered(const EffectItemPtr& target, WillAcceptState side, bool accepted)
{
    const EffectItem* key = target ? target.get() : nullptr;
    // Every other cell closes its box.
    for (auto it = m_feedback.begin(); it != m_feedback.end(); ++it) {
        // Cells already on their way to zero are skipped; restarting them on each mouse move would
        // keep their boxes from closing.
        if (it.key() != key && !(it->to.isZero())) {
            it->from = it->now;
            it->to = CellFeedback();
            it->startMs = clockMs();
        }
    }
    // Feedback opens only for a target that the controller accepts and that still has a cell in
    // the layout. A drop at the side opens a gap one slot wide there; a drop in the middle slides
    // the cell instead.
    if (key && accepted && m_base.cellOf(key)) {
        CellFeedback want;
        if (side == WillAcceptState::left)
            want.leftBox = m_metrics.slot;
        else if (side == WillAcceptState::right)
            want.rightBox = m_metrics.slot;
        else
            want.slide = 1;
        Feedback& f = m_feedback[key];
        // Runs on each move of a drag, so the animation restarts only when the goal differs from
        // the one already set.
        if (f.to.leftBox != want.leftBox || f.to.rightBox != want.rightBox || f.to.slide != want.slide) {
            // Starting from the present values lets a change of side halfway through turn round
            // smoothly.
            f.from = f.now;
            f.to = want;
            f.startMs = clockMs();
        }
    }
    // The timer starts before the step, because stepFeedback stops it again at once if nothing is
    // in motion.
    if (!m_animTimer->isActive())
        m_animTimer->start();
    stepFeedback();
}

void EffectChainWidget::stepFeedback()
{
    bool running = false;
    for (auto it = m_feedback.begin(); it != m_feedback.end();) {
        Feedback& f = it.value();
        const AnimationSpec spec = ChainMotion::feedbackSpec();
        // Progress as a share of the duration: 50 ms into a run of 200 ms gives 0.25. An entry
        // that was not started counts as finished.
        const double t = f.startMs >= 0 ? double(clockMs() - f.startMs) / spec.durationMs : 1.0;
        const double k = spec.curve.at(t);
        f.now.leftBox = f.from.leftBox + (f.to.leftBox - f.from.leftBox) * k;
        f.now.rightBox = f.from.rightBox + (f.to.rightBox - f.from.rightBox) * k;
        f.now.slide = f.from.slide + (f.to.slide - f.from.slide) * k;
        if (t < 1)
            running = true;
        // Only a finished entry whose goal is zero goes. One that has finished opening stays, and
        // holds its box open while the pointer rests there.
        if (t >= 1 && f.to.isZero())
            it = m_feedback.erase(it);
        else
            ++it;
    }
    if (!running)
        m_animTimer->stop();
    // Only the drawn geometry is renewed; m_base stays as it is, so the steps do not shift what
    // the pointer hits.
    m_shown = layoutChain(m_provider->list, width() / scaleX(), m_metrics,
                          [this](const EffectItem* i) { return feedbackOf(i); });
    update();
}

QRectF EffectChainWidget::ioRect(const EffectItemPtr& item) const
{
    if (item == m_provider->inputA)
        return m_base.inputA;
    if (item == m_provider->outputA)
        return m_base.outputA;
    if (item == m_provider->inputB)
        return m_base.inputB;
    if (item == m_provider->outputB)
        return m_base.outputB;
    // An item that is none of the four nodes gives an empty rectangle, which contains no point.
    return {};
}

QRectF EffectChainWidget::tilePicture(const QRectF& cellPx) const
{
    // A cell of 120 by 80 gets an 80 by 80 picture that starts 20 in from the left and exactly at
    // the cell's top.
    const double side = std::min(cellPx.width(), cellPx.height());
    // Along the shorter side the picture takes the cell's own edges, so it
    // never pokes out of the cell by a rounding error.
    const double x = cellPx.width() > side ? cellPx.center().x() - side / 2 : cellPx.left();
    const double y = cellPx.height() > side ? cellPx.center().y() - side / 2 : cellPx.top();
    return QRectF(x, y, side, side);
}

QRectF EffectChainWidget::selectionFrame(const QRectF& picturePx) const
{
    const double s = scale();
    return picturePx.adjusted(s, s, -s, -s);
}

QRectF EffectChainWidget::buttonRect(const QRectF& cellPx, bool hover) const
{
    const QRectF t = tilePicture(cellPx);
    // The lower right corner stays put and the button grows up and to the left. At scale 1, in a
    // picture ending at 100, 100, the large button covers x 68 to 92 and y 76 to 100.
    const double s = (hover ? 24 : 22) * scale();
    return QRectF(t.right() - 8 * scale() - s, t.bottom() - s, s, s);
}

EffectChainWidget::Hit EffectChainWidget::hitAt(const QPointF& d) const
{
    Hit h;
    if (const ChainCell* c = m_base.cellAt(d)) {
        h.item = c->item;
        // Tested at the larger hover size whatever is shown, so the answer does not depend on the
        // hover state and cannot flip back and forth at the button's rim. Only effect cells have a
        // button.
        h.onButton = c->item->effectType == EffectType::effect && buttonRect(toWidget(c->cell), true).contains(toWidget(d));
        return h;
    }
    for (const auto& io : {m_provider->inputA, m_provider->outputA, m_provider->inputB, m_provider->outputB}) {
        if (ioRect(io).contains(d)) {
            h.item = io;
            h.isIo = true;
            return h;
        }
    }
    return h;
}

bool EffectChainWidget::slotOn(int position) const
{
    const VNModelPresetControl& c = m_provider->presetControl();
    // No preset, or no slot at this position, reads as off.
    if (!c.currentPreset)
        return false;
    const int slot = c.getSlotID(position);
    if (slot < 0)
        return false;
    // The switch is read from the scene index that the control reports as shown for this slot,
    // which need not be the current scene.
    const int shown = c.getActualShowSceneIndexWithIndex(c.scene, 2, slot);
    return c.getModelSwitch(shown, slot) == 1;
}

QString EffectChainWidget::categoryName(int position) const
{
    const VNModelPresetControl& c = m_provider->presetControl();
    const int slot = c.getSlotID(position);
    // A position without a slot looks for category -1. If no catalogue entry matches, the name is
    // empty.
    const int category = slot < 0 ? -1 : c.getCategoryIDWithSlotID(slot);
    for (const auto& cat : presetEditCatalogue()->modelCategoryList())
        if (cat && cat->index == category)
            return cat->name;
    return {};
}

// ---- Pointer

void EffectChainWidget::mousePressEvent(QMouseEvent* e)
{
    const QPointF d = toDesign(e->position());
    m_pointer = d;
    // A second button pressed during a drag changes neither the drag nor the remembered press.
    if (m_drag.active())
        return;
    const Hit hit = hitAt(d);
    if (e->button() == Qt::RightButton) {
        if (hit.item && !hit.isIo && isSlot(hit.item) && m_provider->canEditModelWithScene())
            openSlotMenu(hit.item, e->position().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // Nothing happens yet: whether this becomes a tap or a drag is settled by the next moves or
    // the release.
    m_pressed = true;
    m_press = hit;
    m_pressPos = d;
}

void EffectChainWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF d = toDesign(e->position());
    m_pointer = d;
    // The press point is kept in design units and turned back into pixels here, because the
    // system's drag distance is in pixels. A press on the on/off button does not begin a drag.
    if (!m_drag.active() && m_pressed && m_press.item && !m_press.onButton
        && (e->position() - toWidget(m_pressPos)).manhattanLength() >= QApplication::startDragDistance()) {
        const QRectF from = m_press.isIo ? ioRect(m_press.item) : (m_base.cellOf(m_press.item.get())
                                                                         ? m_base.cellOf(m_press.item.get())->cell
                                                                         : QRectF());
        // Keeps the grabbed point under the pointer: pressed at x 130 in a cell that starts at
        // 100, the ghost is later drawn 30 left of the pointer.
        m_grabOffset = m_pressPos - from.topLeft();
        m_ghostSize = from.size();
        // If the controller refuses, the press stays valid: the next move asks again, and a
        // release on the same spot still counts as a tap.
        if (m_drag.start(m_press.item, m_press.isIo))
            m_pressed = false;
    }
    if (m_drag.active()) {
        m_drag.update();
        updateHover();
        return;
    }
    // The on/off button grows under the pointer.
    const Hit hit = hitAt(d);
    bool changed = false;
    for (const ChainCell& c : m_base.cells) {
        const bool over = hit.item == c.item && hit.onButton;
        // The hover flag lives on the item, where paintCell reads it. A repaint is asked for only
        // when a flag flips, since this runs on each mouse move.
        if (c.item->hover != over) {
            c.item->hover = over;
            changed = true;
        }
    }
    if (changed)
        update();
}

void EffectChainWidget::updateHover()
{
    const Hit hit = hitAt(m_pointer);
    const EffectItemPtr target = hit.item;
    // The controller hears of a target only when it changes. A null target tells it that the
    // pointer is over nothing.
    if (target != m_drag.record().target || hit.isIo != m_drag.record().targetIsIo)
        m_drag.enter(target, hit.isIo);
    // Checked after enter, so a drag that is no longer active opens no drop box.
    if (!m_drag.active())
        return;
    // What counts is the dragged item's left edge, not the pointer: with the pointer at 250 and a
    // grab offset of 30, 220 is compared with the cell's left edge.
    if (target && !hit.isIo) {
        // The side is measured against the cell as last laid out.
        if (const ChainCell* c = m_base.cellOf(target.get()))
            m_side = dropSideFor(m_pointer.x() - m_grabOffset.x(), c->cell.left());
    } else {
        m_side = WillAcceptState::middle;
    }
    const auto& r = m_drag.record();
    // An I/O target is passed as null: it opens no box, and boxes still open on cells close.
    setHovered(r.targetIsIo ? nullptr : r.target, m_side, r.targetAccepted);
    update();
}

void EffectChainWidget::mouseReleaseEvent(QMouseEvent* e)
{
    m_pointer = toDesign(e->position());
    if (m_drag.active()) {
        // Releasing another button leaves the drag running.
        if (e->button() == Qt::LeftButton)
            endDrag(true);
        return;
    }
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const Hit hit = hitAt(m_pointer);
    // A tap needs press and release on the same item and in the same part of it. Pressing the
    // button and letting go on the tile does nothing.
    if (hit.item && hit.item == m_press.item && hit.onButton == m_press.onButton)
        tap(hit);
}

void EffectChainWidget::endDrag(bool released)
{
    m_pressed = false;
    if (released)
        m_drag.release(m_side);
    else
        m_drag.cancel();
    // Done after a drop and after a cancel alike, so that open boxes close; they do so animated,
    // through stepFeedback.
    setHovered(nullptr, WillAcceptState::middle, false);
    update();
}

void EffectChainWidget::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && m_drag.active()) {
        endDrag(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void EffectChainWidget::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    bool changed = false;
    // No moves arrive once the pointer is outside, so a button left enlarged would stay that way
    // unless it is reset here.
    for (const ChainCell& c : m_base.cells)
        if (c.item->hover) {
            c.item->hover = false;
            changed = true;
        }
    if (changed)
        update();
}

void EffectChainWidget::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The release may go to another window once this one is inactive, so the drag is cancelled now
    // instead of waiting for it. The check on active() makes repeated notices harmless.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_drag.active())
        endDrag(false);
}

bool EffectChainWidget::event(QEvent* e)
{
    if ((e->type() == QEvent::UngrabMouse || e->type() == QEvent::WindowDeactivate) && m_drag.active())
        endDrag(false);
    return QWidget::event(e);
}

void EffectChainWidget::tap(const Hit& hit)
{
    EffectChainProvider& p = *m_provider;
    VNModelPresetControl& c = p.presetControl();
    const EffectItemPtr& item = hit.item;
    if (hit.isIo) {
        // I/O nodes answer only when the scene can be edited and the node is marked selectable.
        if (p.canEditModelWithScene() && item->selectable)
            p.operateOnTap(item);
        return;
    }
    if (hit.onButton) {
        const int slot = c.getSlotID(item->realIndex);
        // The new state is the opposite of what slotOn reports, the same value the button is
        // painted from.
        if (slot >= 0)
            c.setModelSwitch(c.scene, slot, slotOn(item->realIndex) ? 0 : 1, true);
        rebuild();
        return;
    }
    switch (item->effectType) {
    case EffectType::none:
        // An empty slot can be selected only when the scene can be edited; a filled one can be
        // selected either way, and both then take the same path.
        if (!p.canEditModelWithScene())
            return;
        [[fallthrough]];
    case EffectType::effect:
        // The selection is set before the event is built, as the event carries the current
        // algorithm and category.
        c.setSelectModelIndex(item->realIndex);
        p.setOperateCancelClick();
        GlobalEventBus::instance().fire(VNAlgorithmRefreshEvent{c.getCurretAlgID(), c.getCurretCategoryID()});
        GlobalEventBus::instance().fire("slotTime");
        return;
    case EffectType::split:
    case EffectType::mix:
        // Split and mix nodes respond only in scene 0 and with a preset loaded.
        if (c.scene == 0 && c.currentPreset)
            p.operateOnTap(item);
        return;
    default:
        return;
    }
}

// ---- Slot menu

QList<SlotMenuEntry> EffectChainWidget::slotMenuEntries(const EffectItemPtr& item)
{
    QList<SlotMenuEntry> out;
    if (!isSlot(item))
        return out;
    EffectChainProvider* p = m_provider;
    VNModelPresetControl* c = &p->presetControl();
    // The actions run after this function has returned, so they hold their own copy of the item
    // pointer and not a reference to the argument.
    const EffectItemPtr t = item;
    const bool filled = t->effectType != EffectType::none;

    SlotMenuEntry copy;
    copy.text = QStringLiteral("Copy");
    copy.enabled = filled;
    copy.action = [p, c, t] {
        // The slot is looked up when the entry is clicked, not when the menu opens, and a position
        // without one copies nothing.
        const int slot = c->getSlotID(t->realIndex);
        if (slot < 0)
            return;
        QList<double> params;
        // Parameters and switch are read with index 0, whatever scene is current.
        for (int k = 0; k < kParams; ++k)
            params.append(c->getAlgParamValue(0, slot, k));
        p->copy(slot, c->getCategoryIDWithSlotID(slot), c->getModelSwitch(0, slot), c->getAlgIDWithSlotID(slot),
                params);
        ExToast::showToast(vnTr(QStringLiteral("Copy Success")));
    };
    out.append(copy);

    // The IR count is the one when the menu opens: a preset holds two IR slots at most.
    const int irCount = c->IRSlotNum();
    SlotMenuEntry paste;
    paste.text = QStringLiteral("Paste");
    // With two IR slots in use, pasting an IR onto another kind of slot would make three. Onto a
    // slot that is itself IR it stays allowed, because the count remains two.
    const bool thirdIr = irCount >= 2 && p->modData == kIrCategory && c->getCurretCategoryID(t->realIndex) != kIrCategory;
    paste.enabled = !thirdIr && p->slotIdData.has_value();
    paste.action = [p, c, t, filled] {
        auto doPaste = [p, c, t] {
            // The target becomes the selected slot before the paste, and success is reported only
            // if the paste returns true.
            c->setSelectModelIndex(t->realIndex);
            if (p->paset(c->getSlotID(t->realIndex)))
                ExToast::showSuccessToast(vnTr(QStringLiteral("Paste Success")));
        };
        // Only a filled slot asks first, since there an effect would be lost; an empty one is
        // pasted into at once.
        if (filled)
            DialogHelper::textPromptDialog(
                doPaste, QStringLiteral("The effect of the target effect slot will be replaced, will it continue?"),
                QStringLiteral("Paste"));
        else
            doPaste();
    };
    out.append(paste);

    SlotMenuEntry del;
    del.text = QStringLiteral("Delete");
    del.enabled = filled;
    del.red = true;
    del.action = [p, t] {
        // Deleting happens in the callback handed to the prompt, not on the click of the entry
        // itself.
        DialogHelper::deletePromptDialog(
            [p, t] {
                p->deleteItem(t);
                ExToast::showSuccessToast(vnTr(QStringLiteral("Delete Success")));
            },
            // The prompt looks its texts up itself.
            QStringLiteral(" Caution: The effect in the selected slot will be cleared. Are you sure to continue? "),
            QStringLiteral("Delete Effect Module"));
    };
    out.append(del);
    return out;
}

void EffectChainWidget::openSlotMenu(const EffectItemPtr& item, const QPoint& widgetPos)
{
    // onSelect, then onTap, then the menu.
    VNModelPresetControl& c = m_provider->presetControl();
    // Read before the refresh, because the position is what finds the slot again among the new
    // cells.
    const int position = item->realIndex;
    c.setSelectModelIndex(position);
    m_provider->setOperateCancelClick();
    m_provider->refresh();
    Hit h;
    // The rows were rebuilt: tap the cell now standing at that position.
    for (const ChainCell& cell : m_base.cells)
        if (isSlot(cell.item) && cell.item->realIndex == position)
            h.item = cell.item;
    // If no slot stands at that position any more, no menu opens.
    if (!h.item)
        return;
    // onButton is false in this hit, so the tap selects the slot and cannot toggle its switch,
    // even if the right click fell on the button.
    tap(h);
    const QList<SlotMenuEntry> entries = slotMenuEntries(h.item);
    // Without a route host the position stays in this widget's coordinates. With one, mapTo needs
    // the host's surface to be an ancestor of this widget.
    QPoint windowPos = widgetPos;
    if (RouteHost* host = AppNavigator::host(); host && host->surface())
        windowPos = mapTo(host->surface(), widgetPos);
    if (m_menuOpener) {
        m_menuOpener(windowPos, entries);
        return;
    }
    ContextMenu::showContextMenu(
        windowPos,
        [entries](ContextMenu& menu) {
            // The menu is the parent of the entry views and so deletes them. The entries are
            // captured by value, which keeps them valid if the views are built after this function
            // returns.
            QList<QWidget*> views;
            for (const SlotMenuEntry& e : entries)
                views.append(new SlotMenuEntryView(vnTr(e.text), e.enabled, e.red, e.action, &menu));
            return views;
        },
        AppNavigator::host());
}

// ---- Painting

QPixmap EffectChainWidget::picture(const QString& path, const QSizeF& pixelSize, Tone tone)
{
    const qreal dpr = devicePixelRatioF();
    // The picture is rendered in device pixels: 40 by 40 at a pixel ratio of 1.5 becomes 60 by 60.
    const QSize px = (pixelSize * dpr).toSize();
    // The key holds everything that changes the pixels, for example path|60x60|0, so each size and
    // tone is kept as a separate picture.
    const QString key = path + QLatin1Char('|') + QString::number(px.width()) + QLatin1Char('x')
                        + QString::number(px.height()) + QLatin1Char('|') + QString::number(int(tone));
    if (const QPixmap* kept = m_pixmaps.object(key))
        return *kept;
    ++m_picturesMade;
    QPixmap pm = AppImages::pixmap(path, px);
    // Row B unfed: half its colour; the I/O nodes of a chain that cannot be
    // edited: grey through black at 45 %.
    if (tone == Tone::halfColour && !pm.isNull())
        pm = QPixmap::fromImage(desaturated(pm.toImage(), 0.5));
    else if (tone == Tone::greyed && !pm.isNull())
        pm = QPixmap::fromImage(desaturated(pm.toImage(), 1.0, 0.55));
    // Set after the toning, which replaces the pixmap and would lose the ratio.
    pm.setDevicePixelRatio(dpr);
    // The cost in KiB at four bytes a pixel: 120 by 120 gives 56. The minimum of 1 makes tiny
    // pictures count towards the limit too.
    const qsizetype kib = std::max<qsizetype>(1, qsizetype(px.width()) * px.height() * 4 / 1024);
    // The cache owns the inserted copy and may delete it at once if it costs more than the whole
    // limit, so the local pixmap is returned and not the cached one.
    m_pixmaps.insert(key, new QPixmap(pm), kib);
    return pm;
}

namespace {

// A picture of the given aspect (width / height), as large as fits in box and centred.
QRectF contained(const QRectF& box, double aspect)
{
    if (aspect <= 0 || box.isEmpty())
        return box;
    // Tries the full width first and falls back to the full height. In a box of 100 by 30 with
    // aspect 2, 100 by 50 is too tall, so the result is 60 by 30, set 20 in from the left.
    QSizeF size(box.width(), box.width() / aspect);
    if (size.height() > box.height())
        size = QSizeF(box.height() * aspect, box.height());
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The corner marks at the chain's scale: their length and stroke follow it.
void paintCorners(QPainter& p, const QRectF& px, double s)
{
    p.save();
    p.scale(s, s);
    // The painter is scaled and the rectangle divided by the same factor, so the frame keeps its
    // place while the marks grow: at scale 2 they are twice as long and thick.
    VnBorder(6).paint(p, QRectF(px.topLeft() / s, px.size() / s));
    p.restore();
}

}  // namespace

void EffectChainWidget::paintGhost(QPainter& p, const QRectF& r, const EffectItemPtr& item, double opacity)
{
    p.save();
    p.setOpacity(opacity);
    const QRectF box = toWidget(r);
    if (item && item->effectType == EffectType::effect) {
        // Made once at the dragged cell's size and scaled: the drop box grows
        // through a new size every frame.
        const QRectF made = tilePicture(toWidget(QRectF(QPointF(), m_ghostSize.isEmpty() ? r.size() : m_ghostSize)));
        // The empty source rectangle stands for the whole pixmap, which is stretched to the box.
        p.drawPixmap(tilePicture(box),
                     picture(ChainPictures::tile(categoryName(item->realIndex), slotOn(item->realIndex)), made.size()),
                     QRectF());
    } else {
        // Anything other than an effect, such as a dragged node, is shown as a thin ring instead
        // of a picture.
        const double d = m_metrics.dot * scale();
        const QRectF dot(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        p.setPen(QPen(VNColors::app_main, scale()));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot);
    }
    p.restore();
}

void EffectChainWidget::paintCell(QPainter& p, const ChainCell& c, bool editable)
{
    const EffectItemPtr& item = c.item;
    VNModelPresetControl& ctl = m_provider->presetControl();
    if (!item->isVisibity)
        return;
    double opacity = 1;
    // Empty slots and the split and mix nodes disappear when the scene cannot be edited; effects
    // stay visible.
    if (item->effectType != EffectType::effect && !editable)
        opacity = 0;
    const bool dim = item->state == EffectState::inActive && item->effectType != EffectType::none;
    if (dim)
        opacity *= 0.5;
    // The factors multiply: a dimmed cell that is being dragged is drawn at 0.5 times 0.4, that is
    // 0.2.
    if (item->hasDrag)
        opacity *= 0.4;
    // Leaves before the selection corners and the drop box, so a hidden cell shows neither.
    if (opacity <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    // The cell in pixels: as wide as the window's width factor makes it, as
    // high as its height factor; the pictures keep their shape inside it.
    const QRectF t = toWidget(c.tile);
    switch (item->effectType) {
    case EffectType::effect: {
        const QString name = categoryName(item->realIndex);
        const bool on = slotOn(item->realIndex);
        const QRectF tile = tilePicture(t);
        p.drawPixmap(tile, picture(ChainPictures::tile(name, on), tile.size(), dim ? Tone::halfColour : Tone::plain),
                     QRectF());
        const QRectF b = buttonRect(t, item->hover);
        p.drawPixmap(b, picture(ChainPictures::button(name, on), b.size(), dim ? Tone::halfColour : Tone::plain), QRectF());
        break;
    }
    case EffectType::none: {
        const QRectF box(t.center() - QPointF(m_metrics.emptyW * scaleX() / 2, m_metrics.emptyH * scale() / 2),
                         QSizeF(m_metrics.emptyW * scaleX(), m_metrics.emptyH * scale()));
        // The box takes different factors for width and height, so the picture is fitted inside it
        // to keep its own shape.
        const QRectF r = contained(box, m_metrics.emptyW / m_metrics.emptyH);
        p.drawPixmap(r, picture(ChainPictures::emptySlot(), r.size()), QRectF());
        break;
    }
    case EffectType::split:
    case EffectType::mix: {
        const double s = scale();
        const double d = m_metrics.dot * s;
        const QRectF dot(t.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        p.setPen(QPen(QColor::fromRgba(kNodeRing), 2 * s));
        p.setBrush(Qt::black);
        // The pen is two units wide and centred on the outline, so drawing one unit further in
        // puts the ring's outer edge on the dot's edge.
        p.drawEllipse(dot.adjusted(s, s, -s, -s));
        if (item->hasClick)
            paintCorners(p, dot.adjusted(-8 * s, -8 * s, 8 * s, 8 * s), s);
        break;
    }
    default:
        break;
    }
    p.restore();
    // Drawn after restore, so the corners keep full opacity on a dimmed or dragged cell. A
    // selection held by operateSelected hides them.
    if (isSlot(item) && item->realIndex == ctl.selectModelIndex && !m_provider->operateSelected)
        paintCorners(p, selectionFrame(tilePicture(toWidget(c.tile))), scale());
    if (!c.box.isEmpty() && m_drag.active())
        paintGhost(p, c.box, m_drag.record().item, 0.5);
}

void EffectChainWidget::paintIo(QPainter& p, const EffectItemPtr& item, const QRectF& r, bool editable)
{
    if (!item->isVisibity)
        return;
    const QRectF cell = toWidget(r);
    const QRectF square = tilePicture(cell);
    // Until the first resize the animated side is zero, and the square's own side is used.
    const double side = ioPictureSide() > 0 ? ioPictureSide() : square.width();
    const QRectF drawn = ChainMotion::ioPictureRect(square, side);
    // The picture made once for the cell's size, drawn at the size shown now.
    p.drawPixmap(drawn, picture(ChainPictures::ioNode(), square.size(), editable ? Tone::plain : Tone::greyed),
                 QRectF());
    if (item->hasClick)
        paintCorners(p, selectionFrame(square), scale());
}

void EffectChainWidget::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool editable = m_provider->canEditModelWithScene();
    const VNModelPresetControl& c = m_provider->presetControl();
    // Without a preset both nodes get the position -1.
    const int split = c.currentPreset ? EffectChainRowsBuilder::displayAddr(c.currentPreset->template_.splitNodeAddr) : -1;
    const int mix = c.currentPreset ? EffectChainRowsBuilder::displayAddr(c.currentPreset->template_.mixerNodeAddr) : -1;
    QPen wire(QColor::fromRgba(editable ? kWireColour : kWireDisabledColour), 2 * scale(), Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
    p.setPen(wire);
    p.setBrush(Qt::NoBrush);
    // The later translate applies to points first, so this matches toWidget: with 20 units above
    // and scale 2, y 10 becomes 60. Mapping the path instead of scaling the painter keeps the
    // wires evenly thick when the two factors differ.
    QTransform toPixels = QTransform::fromScale(scaleX(), scale());
    toPixels.translate(0, m_metrics.above());
    // Built from the drawn geometry, so the wires follow the cells as drop boxes open. They come
    // first and lie beneath cells and nodes.
    p.drawPath(toPixels.map(chainWires(wireInputFor(m_shown, split, mix, m_metrics))));
    for (const ChainCell& cell : m_shown.cells)
        paintCell(p, cell, editable);
    paintIo(p, m_provider->inputA, m_shown.inputA, editable);
    paintIo(p, m_provider->outputA, m_shown.outputA, editable);
    paintIo(p, m_provider->inputB, m_shown.inputB, editable);
    paintIo(p, m_provider->outputB, m_shown.outputB, editable);
    // Painted last, so the dragged item lies over the whole chain.
    if (m_drag.active()) {
        const auto& r = m_drag.record();
        paintGhost(p, QRectF(m_pointer - m_grabOffset, m_ghostSize), r.item, 1.0);
    }
}
