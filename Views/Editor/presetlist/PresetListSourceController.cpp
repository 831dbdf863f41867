/*
 * Turns requests to select a preset into a switch on the unit, a scroll of the list and signals to
 * the views. Requests end in setSelectedIndex, some of them after the save prompt, and
 * selectionWatcher then passes the index to the control and scrolls to its row. m_updateDevice and
 * m_jumpScroll are the request's options, so they must be set before the selection that reads
 * them. Stepping also passes a gate, m_canChangePreset, which step closes and the m_rearm timer
 * opens again.
 */
#include "Views/Editor/presetlist/PresetListSourceController.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "Widgets/popups/UpDownButton.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/VNTipAlert.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {
PresetListSourceController* g_shared = nullptr;
} // namespace

std::optional<int> PresetListScroll::target(int row, int offset, int viewHeight, int maximum)
{
    // With a 300 high view at offset 0, row 20 has y 600 and gives offset 330, which puts it at
    // the lower edge. A row above the view is aligned to that edge too, clamped at 0: row 2 seen
    // from offset 300 gives 0.
    const int y = row * kRowHeight;
    if (y >= offset && y <= offset + viewHeight - kRowHeight)
        return std::nullopt;
    return std::clamp(y - viewHeight + kRowHeight, 0, std::max(0, maximum));
}

std::optional<ScrollMotion> PresetListScroll::motion(int row, bool jump, int offset, int viewHeight, int maximum,
                                                     int durationMs)
{
    // A list not laid out yet has no lower edge to put the row at: a target
    // taken from it would leave the row just above the list.
    if (row < 0 || viewHeight < kRowHeight)
        return std::nullopt;
    const auto to = target(row, offset, viewHeight, maximum);
    if (!to)
        return std::nullopt;
    if (!jump)
        return ScrollMotion{offset, *to, durationMs, ScrollCurve::ease};
    // The last row is the exception among jumps: it runs to the end of the range with animation,
    // while other jumps have duration 0.
    if (row == kLastRow)
        return ScrollMotion{offset, std::max(0, maximum), durationMs, ScrollCurve::ease};
    return ScrollMotion{offset, *to, 0, ScrollCurve::ease};
}

PresetListSourceController::PresetListSourceController(VNModelPresetControl& control, QObject* parent)
    : QObject(parent)
    , m_control(control)
{
    m_rearm.setSingleShot(true);
    connect(&m_rearm, &QTimer::timeout, this, [this] { setCanChangePreset(true); });
    m_afterSave.setSingleShot(true);
    connect(&m_afterSave, &QTimer::timeout, this, [this] {
        // The pending index is cleared before it is used, so one answer leads to at most one
        // selection.
        const int index = std::exchange(m_pendingAfterSave, -1);
        if (index >= 0)
            setSelectedIndex(index);
    });
    // Notices for other addresses are ignored; only preset data counts as the unit's reply to a
    // step.
    m_busSubscription = GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (static_cast<quint32>(e.address) == MessageAddress::presetData)
            presetDataArrived();
    });
}

PresetListSourceController::~PresetListSourceController()
{
    // Controllers can also be constructed directly, so only the shared one may clear the shared
    // pointer.
    if (g_shared == this)
        g_shared = nullptr;
}

// Only the first call's control is used; later calls get the existing instance whatever they pass.
// The control is its parent, so the controller is deleted along with it.
PresetListSourceController* PresetListSourceController::registerShared(VNModelPresetControl& control)
{
    if (!g_shared)
        g_shared = new PresetListSourceController(control, &control);
    return g_shared;
}

PresetListSourceController* PresetListSourceController::shared() { return g_shared; }

void PresetListSourceController::resetSharedForTests()
{
    delete g_shared;
    g_shared = nullptr;
}

void PresetListSourceController::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged(text);
}

const QList<VNPresetListModel>& PresetListSourceController::presets() const
{
    return m_presets ? *m_presets : m_control.presetList;
}

// The list is kept by pointer and not owned, so it must stay alive while it is set. Null goes back
// to the control's own list.
void PresetListSourceController::setPresets(const QList<VNPresetListModel>* list) { m_presets = list; }

QList<VNPresetListModel> PresetListSourceController::filteredItems() const
{
    if (m_searchText.isEmpty())
        return presets();
    const QString needle = m_searchText.toLower();
    QList<VNPresetListModel> out;
    for (const auto& entry : presets()) {
        if (entry.name.toLower().contains(needle))
            out.append(entry);
    }
    return out;
}

int PresetListSourceController::getListModelsIndexForFilteredItems(int position) const
{
    // Rows map to positions, not ids: ids of a faulty list reply may repeat.
    return rowMap().indexAt(position);
}

// Gives -1 both for an index outside the list and for a preset that the search hides.
int PresetListSourceController::getFilteredItemsForListModelsIndex(int index) const
{
    if (index < 0 || index >= presets().size())
        return -1;
    return rowMap().rowOf(index);
}

// Built anew on each call, so it matches the current list and search text without any cache to
// invalidate.
PresetRowMap PresetListSourceController::rowMap() const { return PresetRowMap::build(presets(), m_searchText); }

void PresetListSourceController::setCanChangePreset(bool on)
{
    // Opening the gate cancels a running re-arm before the early return, so a leftover timer can't
    // open the gate during a later step.
    if (on)
        m_rearm.stop();
    if (on == m_canChangePreset)
        return;
    m_canChangePreset = on;
    Q_EMIT canChangePresetChanged(on);
}

void PresetListSourceController::setSelectedIndex(int index)
{
    if (index < 0 || index >= kPresetCount)
        return;
    if (index != m_selectedIndex) {
        // Stored before the watcher and the signal run, so both find the new index in
        // selectedIndex().
        m_selectedIndex = index;
        selectionWatcher(index);
        Q_EMIT selectedIndexChanged(index);
    }
}

void PresetListSourceController::selectionWatcher(int index)
{
    // A false m_updateDevice holds for one selection only: it skips the switch on the unit and is
    // set back to true here.
    if (m_updateDevice)
        updateDeviceCurretIndex(index);
    else
        m_updateDevice = true;
    if (m_scroll)
        updateScrollOffset(m_scroll, getFilteredItemsForListModelsIndex(index));
}

void PresetListSourceController::updateSelectedIndex(QWidget* context, int index, bool updateDevice)
{
    if (index == m_selectedIndex || index < 0 || index >= kPresetCount)
        return;
    m_updateDevice = updateDevice;
    // The prompt comes up only when the unit would really switch, since only then would the edits
    // be at stake. The selection stays as it is until the prompt is answered.
    if (m_control.currentPreset && m_control.currentPreset->change == 1 && updateDevice) {
        changePresetAlert(context, index);
        return;
    }
    setSelectedIndex(index);
    GlobalEventBus::instance().fire("ChangePatch");
}

void PresetListSourceController::changePresetAlert(QWidget* context, int index)
{
    if (m_alertSeam) {
        m_alertSeam(context, index);
        return;
    }
    // The answer may come after this controller is gone; the guarded pointer then turns the
    // callbacks into no-ops.
    QPointer<PresetListSourceController> self(this);
    // Cancel switches without saving, so only the prompt's buttons answer it:
    // a stray click beside it keeps the edits and the preset.
    VNTipAlert* alert = VNAlertWidget::getInstance().getSaveChangesAlert(
        context,
        [self, index](bool) {
            if (self)
                self->answerChangePresetAlert(true, index);
        },
        [self, index](bool) {
            if (self)
                self->answerChangePresetAlert(false, index);
        });
    // Without an alert no button can report back, so the answer is given here.
    if (!alert)
        answerChangePresetAlert(false, index);
}

void PresetListSourceController::answerChangePresetAlert(bool ok, int index)
{
    if (index < 0 || index >= kPresetCount)
        return;
    if (!ok) {
        setSelectedIndex(index);
        GlobalEventBus::instance().fire("ChangePatch");
        return;
    }
    // The changed preset is the one the unit loaded last, whatever row the list
    // has selected meanwhile, and it keeps the name it has now: a rename typed
    // but not yet in the list must not be lost.
    const int location = m_control.loadedPresetIndex();
    if (location >= 0 && location < kPresetCount && m_control.currentPreset)
        m_control.savePreset(location, m_control.currentPreset->info.name);
    m_pendingAfterSave = index;
    // A second answer within the delay restarts this timer and replaces the pending index, so just
    // the latest target is selected.
    m_afterSave.start(m_delays.afterSaveMs);
    QTimer::singleShot(m_delays.afterSaveMs, this, [] { GlobalEventBus::instance().fire("ChangePatch"); });
}

// Wraps at both ends of the filtered rows. If the search hides the selected preset, p starts at
// -1, so down leads to row 0 and up to row n - 1.
int PresetListSourceController::getDownOruPfilteredItemIndex(bool down) const
{
    const int n = static_cast<int>(filteredItems().size());
    if (n == 0)
        return -1;
    int p = getFilteredItemsForListModelsIndex(m_selectedIndex);
    if (down) {
        p = p + 1;
        if (p >= n)
            p = 0;
    } else {
        p = p - 1;
        if (p < 0)
            p = n - 1;
    }
    return getListModelsIndexForFilteredItems(p);
}

// Moves within the filtered rows, without the save prompt and the stepping gate. The flag is set
// only once a change is certain; a false left over from a call that selects nothing would keep the
// next selection from the unit.
void PresetListSourceController::updateSelectedIndexWithBool(bool down, bool updateDevice)
{
    const int target = getDownOruPfilteredItemIndex(down);
    if (target < 0)
        return;
    if (target == m_selectedIndex)
        return;
    m_updateDevice = updateDevice;
    setSelectedIndex(target);
}

void PresetListSourceController::step(QWidget* context, int target, bool jump)
{
    if (!m_canChangePreset)
        return;
    // Closed before the selection starts, so further steps are ignored until m_rearm runs out,
    // even if the prompt is still open.
    setCanChangePreset(false);
    // A lost reply must not leave the buttons dead for good.
    m_rearm.start(m_delays.rearmWithoutDataMs);
    m_jumpScroll = jump;
    updateSelectedIndex(context, target, true);
}

// Steps through the full list and ignores the search, going from 299 back to 0. The jump flag
// passed on decides how the list scrolls to the new row.
void PresetListSourceController::goToNext(QWidget* context)
{
    if (m_selectedIndex <= kPresetCount - 2)
        step(context, m_selectedIndex + 1, true);
    else
        step(context, 0, false);
}

void PresetListSourceController::goToPrevious(QWidget* context)
{
    if (m_selectedIndex >= 1)
        step(context, m_selectedIndex - 1, false);
    else
        step(context, kPresetCount - 1, true);
}

void PresetListSourceController::presetDataArrived()
{
    if (m_canChangePreset)
        return;
    // Restarting the timer replaces step's longer fallback wait with the short one that follows a
    // reply.
    m_rearm.start(m_delays.rearmAfterDataMs);
}

void PresetListSourceController::updateDeviceCurretIndex(int index) { m_control.changeCurretIndex(index); }

// The player is a child of its bar and tied to it, so a new bar needs a new player. Null detaches,
// and a row waiting for the old bar is dropped.
void PresetListSourceController::attachScrollController(QScrollBar* bar)
{
    if (m_scroll == bar)
        return;
    if (m_scroller)
        m_scroller->deleteLater();
    m_scroll = bar;
    m_pendingScrollRow = -1;
    m_scroller = bar ? new ScrollMotionPlayer(bar, bar) : nullptr;
}

void PresetListSourceController::updateScrollOffset(QScrollBar* bar, int row)
{
    if (!bar || row < 0)
        return;
    // The page step stands for the view height. Below one row the list isn't laid out, so the row
    // is remembered, but only for the attached bar.
    if (bar->pageStep() < PresetListScroll::kRowHeight) {
        if (bar == m_scroll)
            m_pendingScrollRow = row;
        return;
    }
    if (bar == m_scroll)
        m_pendingScrollRow = -1;
    const auto motion = PresetListScroll::motion(row, m_jumpScroll, bar->value(), bar->pageStep(), bar->maximum(),
                                                 m_delays.scrollAnimationMs);
    if (!motion)
        return;
    if (bar == m_scroll && m_scroller) {
        m_scroller->play(*motion);
        return;
    }
    // A bar without a player goes straight to the end value.
    bar->setValue(motion->to);
}

void PresetListSourceController::listLaidOut(QScrollBar* bar)
{
    if (bar != m_scroll || m_pendingScrollRow < 0)
        return;
    // The pending row is cleared inside this call once the bar is high enough; until then it keeps
    // waiting.
    updateScrollOffset(bar, m_pendingScrollRow);
}

// The callbacks hold a guarded pointer, so they may outlive the controller: they then do nothing,
// and the search text reads as empty.
PresetStepTarget PresetListSourceController::stepTarget()
{
    QPointer<PresetListSourceController> self(this);
    PresetStepTarget t;
    t.searchText = [self] { return self ? self->searchText() : QString(); };
    t.goToPrevious = [self](QWidget* c) { if (self) self->goToPrevious(c); };
    t.goToNext = [self](QWidget* c) { if (self) self->goToNext(c); };
    t.updateSelectedIndexWithBool = [self](bool down, bool device) {
        if (self)
            self->updateSelectedIndexWithBool(down, device);
    };
    return t;
}
