/*
 * Runs a preset panel with two tabs, a searchable list and a list grouped by style, and turns
 * clicks, arrow keys, drops and menu choices into selections and edits of presets. Data flows one
 * way: rebuildGroups refreshes the groups, rebuild turns the filter's row map or those groups into
 * lines for the shown view, and the view asks lookOf for texts and colours while it paints. A
 * change of data therefore needs rebuildGroups before rebuild, while a change of look needs just a
 * repaint. Clicks and arrow steps share m_clickReady, m_arrowBusy and the m_pending timer, so that
 * one switch is under way at a time. Notices arrive through onNotice, which brings the selection
 * back to m_control.index.
 */
#include "Views/Editor/presetlist/VNPresetList.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Views/Editor/presetlist/PresetListMenu.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Widgets/popups/ContextMenu.h"
#include "dialog/DialogHelper.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"

namespace {
// The tab strip is painted and hit-tested by hand, so its height is also reserved in the column's
// top margin.
constexpr int kTabHeight = 34;
constexpr int kSearchHeight = 34;
constexpr int kMargin = 6;
} // namespace

// Without a connected device the rules get an empty device name, so a label can still be made.
QString VNPresetList::rowLabel(int index)
{
    VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    return PresetListRules::rowLabel(index, device ? device->name() : QString());
}

// The views and their callbacks are built first, then the list controller is connected and brought
// to the unit's preset, and last the groups and lines are filled. The list may be null: the panel
// then keeps its widgets but shows no rows.
VNPresetList::VNPresetList(VNModelPresetControl& control, PresetListSourceController* list, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_list(list)
    , m_dialogs(PresetListDialogs::standard())
{
    setObjectName(QStringLiteral("VNPresetList"));
    m_progress = new ProgressState(this);
    // One timer serves two purposes, told apart by m_pendingClears when it fires: it either ends
    // the pause between arrow steps or makes the rows ready for clicks again.
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, [this] {
        if (m_pendingClears)
            m_pendingSet = false;
        else
            m_clickReady = true;
    });
    // Fires when no press of the same key followed a release in time, which proves the release was
    // a real one.
    m_releaseGrace.setSingleShot(true);
    connect(&m_releaseGrace, &QTimer::timeout, this, [this] { arrowReleased(); });
    // Once the scene notices have settled, this drops whatever m_pending was still timing, so a
    // late timeout cannot change the state again, and accepts clicks.
    m_sceneRearm.setSingleShot(true);
    connect(&m_sceneRearm, &QTimer::timeout, this, [this] {
        m_pending.stop();
        m_pendingSet = false;
        m_clickReady = true;
    });

    auto* column = new QVBoxLayout(this);
    // The top margin keeps the pages below the painted tabs and the separator line; a smaller one
    // would cover them.
    column->setContentsMargins(kMargin, kTabHeight + 4, kMargin, kMargin);
    column->setSpacing(6);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    // "All Patch": the search field over the rows.
    auto* allPage = new QWidget(m_pages);
    auto* allColumn = new QVBoxLayout(allPage);
    allColumn->setContentsMargins(0, 0, 0, 0);
    allColumn->setSpacing(6);
    m_search = new QLineEdit(allPage);
    m_search->setObjectName(QStringLiteral("presetSearch"));
    m_search->setFixedHeight(kSearchHeight);
    m_search->setPlaceholderText(vnTr(QStringLiteral("Search")));
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:#0d0e0f;color:#cccccc;border:1px solid #333;"
                                           "border-radius:4px;padding:0 4px 0 8px}"));
    m_search->addAction(QIcon(AppImages::pixmap(QStringLiteral("assets/image/prst_list_icon_search.png"), QSize(18, 18))),
                        QLineEdit::TrailingPosition);
    allColumn->addWidget(m_search);
    // Rows can be dragged here but not on the style page, which is why onDrop is set on this view
    // alone.
    m_all = new PresetRowsView(true, allPage);
    m_all->setObjectName(QStringLiteral("presetRowsAll"));
    allColumn->addWidget(m_all, 1);
    m_pages->addWidget(allPage);

    m_styleView = new PresetRowsView(false, m_pages);
    m_styleView->setObjectName(QStringLiteral("presetRowsStyle"));
    m_pages->addWidget(m_styleView);

    // Both views share these handlers; where the tabs differ, the handlers look at m_tab.
    for (PresetRowsView* v : {m_all, m_styleView}) {
        v->setLook([this](const PresetLine& l) { return lookOf(l); });
        v->onClick = [this](const PresetLine& l, Qt::KeyboardModifiers m) { onRowClick(l, m); };
        v->onMenu = [this](const PresetLine& l, QPoint p) { openMenu(l, p); };
        v->onKey = [this](QKeyEvent* e, bool press) { return onKey(e, press); };
        // While a switch is under way (an arrow step waiting for its release, or
        // a click waiting for the unit) the keys must keep reaching the list.
        v->onFocusLost = [this, v] {
            if (!switchUnderWay() || !v->isVisible())
                return;
            // The check is put off to the next event loop turn, when the new focus widget is in
            // place. By then the panel may be gone or the switch finished, so everything is tested
            // again before focus is taken back.
            QPointer<VNPresetList> self(this);
            QTimer::singleShot(0, v, [self, v] {
                if (self && self->switchUnderWay() && v->isVisible()
                    && PresetListRules::keepsFocusFrom(QApplication::focusWidget()))
                    v->setFocus(Qt::OtherFocusReason);
            });
        };
    }
    m_all->onDrop = [this](int from, int gap) { onDrop(from, gap); };
    // A scroll asked for before the list had its height runs once it has it.
    m_all->onResized = [this] {
        if (m_list)
            m_list->listLaidOut(m_all->scrollBar());
    };
    m_styleView->onHeader = [this](int g) {
        // A header tap carries a group number from the lines last set, so it is checked against
        // the current groups.
        if (g < 0 || g >= m_expanded.size())
            return;
        // The flag has to flip first: the arrow runs towards it and rebuild reads it to add or
        // leave out the group's rows.
        m_expanded[g] = !m_expanded[g];
        m_arrows[g]->runTo(m_expanded[g]);
        rebuild();
    };

    if (m_list) {
        m_search->setText(m_list->searchText());
        // textEdited reports typing but not setText, so text coming back from the controller does
        // not loop. The comparison in the handler below also keeps the cursor in place while the
        // user types, since setText would move it to the end.
        connect(m_search, &QLineEdit::textEdited, m_list, [this](const QString& t) { m_list->setSearchText(t); });
        connect(m_list, &PresetListSourceController::searchTextChanged, this, [this](const QString& t) {
            if (m_search->text() != t)
                m_search->setText(t);
            rebuild();
        });
        connect(m_list, &PresetListSourceController::selectedIndexChanged, this, [this] { rebuild(); });
        m_list->attachScrollController(m_all->scrollBar());
        // Select the unit's preset without switching the unit.
        m_list->setPresets(nullptr);
        m_list->updateSelectedIndex(this, m_control.index, false);
    }
    // Groups come first because rebuild lays out the style tab from them, and after the selection
    // is set because the group holding it starts open.
    rebuildGroups();
    rebuild();

    GlobalEventBus::instance().on<QString>(this, [this](const QString& text) {
        if (text == QLatin1String("SavePatchRefresh") && m_list) {
            m_list->updateSelectedIndex(this, m_control.index, false);
            refreshList();
        }
    });
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        onNotice(static_cast<quint32>(e.address));
    });
    // After the first layout, bring the selected preset into view.
    QTimer::singleShot(0, this, [this] {
        if (m_list)
            m_list->updateScrollOffset(m_all->scrollBar(), m_list->getFilteredItemsForListModelsIndex(m_list->selectedIndex()));
    });
}

// Ends what would otherwise stay on screen without its panel: the progress display and the picker
// route, which the route host holds. The host itself may already be gone, hence the check.
VNPresetList::~VNPresetList()
{
    // The tasks outlive nothing: their events are for this panel only.
    closeProgress();
    if (m_pickerRoute)
        if (RouteHost* host = AppNavigator::host())
            host->remove(m_pickerRoute);
}

// Splits the width inside the margins into two equal tabs. At a width of 212 each is (212 - 12) /
// 2 = 100 wide, starting at x = 6 and x = 106; an odd width leaves one pixel unused on the right.
// Painting and mouse presses both use it, so they cannot disagree.
QRect VNPresetList::tabRect(int tab) const
{
    const int w = (width() - 2 * kMargin) / 2;
    return QRect(kMargin + tab * w, 0, w, kTabHeight);
}

// Ignores the tab already shown and unknown numbers. The tab number doubles as the page index in
// m_pages, so the pages must be added in the same order as the tabs.
void VNPresetList::setTab(int tab)
{
    if (tab == m_tab || (tab != AllPatch && tab != Style))
        return;
    m_tab = tab;
    m_pages->setCurrentIndex(tab);
    // Lines are built for the shown tab alone, so the page coming into view may hold old ones;
    // m_tab must be set before this call.
    rebuild();
    // Scrolling waits one event loop turn so that the page just shown can be laid out and its
    // scroll range is up to date.
    if (tab == AllPatch && m_list)
        QTimer::singleShot(0, this, [this] {
            if (m_list)
                m_list->updateScrollOffset(m_all->scrollBar(),
                                           m_list->getFilteredItemsForListModelsIndex(m_list->selectedIndex()));
        });
    update();
}

void VNPresetList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFF080808));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size15)));
    p.setFont(f);
    const QString titles[2] = {vnTr(QStringLiteral("All Patch")), vnTr(QStringLiteral("Style"))};
    for (int t = 0; t < 2; ++t) {
        const QRect r = tabRect(t);
        const bool on = t == m_tab;
        p.setPen(on ? VNColors::app_main : QColor::fromRgba(0xFF666666));
        p.drawText(r, Qt::AlignCenter, titles[t]);
        if (on) {
            const int w = p.fontMetrics().horizontalAdvance(titles[t]);
            // The underline is as wide as the title text. With a tab height of 34, bottom() is 33,
            // so it covers y = 30 and 31 and stays clear of the separator at y = 34.
            p.fillRect(QRect(r.center().x() - w / 2, r.bottom() - 3, w, 2), VNColors::app_main);
        }
    }
    p.fillRect(QRect(kMargin, kTabHeight, width() - 2 * kMargin, 1), QColor::fromRgba(0xFF1D1E1F));
}

void VNPresetList::mousePressEvent(QMouseEvent* e)
{
    // Only a left press on a tab is taken; other presses go on to the base class.
    for (int t = 0; t < 2; ++t) {
        if (tabRect(t).contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
            setTab(t);
            return;
        }
    }
    QWidget::mousePressEvent(e);
}

// ---- Lines and looks --------------------------------------------------------

void VNPresetList::rebuildGroups()
{
    m_groups = PresetListRules::styleGroups(m_control.presetList);
    const int selected = m_list ? m_list->selectedIndex() : m_control.index;
    // These lists shrink with the groups, so a group that goes away and comes back counts as new
    // and gets its starting state again.
    m_expanded.resize(m_groups.size());
    m_groupSeen.resize(m_groups.size());
    // Arrows are added but not removed: spare ones stay, owned by the panel, and are used again
    // when the number of groups grows.
    while (m_arrows.size() < m_groups.size()) {
        auto* arrow = new AnimationTimeline(PresetListRules::groupArrowSpec(), this);
        connect(arrow, &AnimationTimeline::changed, m_styleView, qOverload<>(&QWidget::update));
        m_arrows.append(arrow);
    }
    for (int g = 0; g < m_groups.size(); ++g) {
        // A tile shown for the first time starts open when it holds the selection,
        // its arrow already turned.
        if (!m_groupSeen[g]) {
            m_groupSeen[g] = true;
            m_expanded[g] = m_groups[g].cells.contains(selected);
            // Jumps instead of running, so a group that starts open does not play an opening
            // animation.
            m_arrows[g]->jumpTo(m_expanded[g] ? 1 : 0);
        }
        // The arrow always shows whether its group is open.
        if (m_arrows[g]->target() != (m_expanded[g] ? 1.0 : 0.0))
            m_arrows[g]->runTo(m_expanded[g]);
    }
}

// Makes the lines of the shown tab from the row map or the groups. The hidden tab is left as it is
// until setTab calls this again.
void VNPresetList::rebuild()
{
    if (!m_list)
        return;
    QList<PresetLine> lines;
    if (m_tab == AllPatch) {
        // Each row carries its place in the filtered list and its index in the full list. If a
        // search leaves presets 4 and 9, the rows are index 4 at position 0 and index 9 at
        // position 1.
        const PresetRowMap map = m_list->rowMap();
        lines.reserve(map.size());
        for (int p = 0; p < map.size(); ++p)
            lines.append({false, -1, map.indexAt(p), p});
        m_all->setLines(std::move(lines));
    } else {
        for (int g = 0; g < m_groups.size(); ++g) {
            // The header is added even for a closed group, as it is what opens the group again;
            // index and position stay -1, so onRowClick would ignore it.
            lines.append({true, g, -1, -1});
            if (!m_expanded.value(g))
                continue;
            const auto& cells = m_groups.at(g).cells;
            // Positions start again at 0 in each group, so on this tab they do not identify a
            // preset; the index does.
            for (int place = 0; place < cells.size(); ++place)
                lines.append({false, g, cells.at(place), place});
        }
        m_styleView->setLines(std::move(lines));
    }
}

// Brings everything up to date after names or contents changed. The controller goes first, since
// the groups read its selection and the lines read its row map.
void VNPresetList::refreshList()
{
    if (m_list)
        m_list->setPresets(nullptr);
    rebuildGroups();
    rebuild();
}

// Writes the edited preset back to the slot it was loaded from, which can differ from the selected
// row while arrow steps have moved the selection ahead of the unit. Does nothing without a current
// preset or with a slot outside 0 to kPresetCount - 1.
void VNPresetList::saveCurrent()
{
    // Where the edits came from (the preset the unit loaded last), under the
    // current preset's own name, so a rename not yet saved is kept.
    const int at = m_control.loadedPresetIndex();
    if (!m_control.currentPreset || at < 0 || at >= VNModelPresetControl::kPresetCount)
        return;
    const QString name = m_control.currentPreset->info.name;
    m_control.savePreset(at, name);
    // The name is also set in the local list, so the refresh below shows it without waiting for a
    // notice. The list may hold fewer entries than kPresetCount, hence the second bound.
    if (at < m_control.presetList.size())
        m_control.presetList[at].name = name;
    refreshList();
}

// An unknown group gives a null arrow from value(), which counts as closed.
double VNPresetList::groupArrowTurns(int g) const
{
    const AnimationTimeline* arrow = m_arrows.value(g);
    return arrow ? PresetListRules::arrowTurns(arrow->value()) : 0.0;
}

void VNPresetList::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A language change shows at once in the texts this panel set when it was built.
    if (e->type() == QEvent::LanguageChange) {
        // The field stores its placeholder, so it has to be set again. Tab titles and group names
        // are translated while painting, so a repaint is enough for them.
        m_search->setPlaceholderText(vnTr(QStringLiteral("Search")));
        update();
        m_all->update();
        m_styleView->update();
    }
}

bool VNPresetList::currentChanged() const { return m_control.currentPreset && m_control.currentPreset->change == 1; }

// Answers for one line at painting time, so it must stay cheap and cope with old lines: value()
// gives defaults for groups or presets that no longer exist.
PresetLineLook VNPresetList::lookOf(const PresetLine& line) const
{
    PresetLineLook look;
    if (line.header) {
        const auto& g = m_groups.value(line.group);
        // Group numbers index the list of style names; a group beyond that list shows the name
        // stored with it.
        look.name = vnTr(vn_functions::listName().value(line.group, g.storedName));
        look.count = static_cast<int>(g.cells.size());
        look.expanded = m_expanded.value(line.group);
        look.arrowTurns = groupArrowTurns(line.group);
        return look;
    }
    const int selected = m_list ? m_list->selectedIndex() : -1;
    look.label = rowLabel(line.index);
    look.name = m_control.presetList.value(line.index).name;
    look.current = line.index == selected;
    if (look.current && currentChanged())
        look.mark = QStringLiteral(" *");
    // A multi-selection replaces the background of the current row. With preset 2 current and 3
    // and 5 selected, rows 3 and 5 are lit while 2 has just the accent text.
    look.lit = m_selectedList.isEmpty() ? look.current : m_selectedList.contains(line.index);
    return look;
}

// ---- Clicks, keys, drops ----------------------------------------------------

void VNPresetList::startPending(int ms, bool clearsWhenFired)
{
    m_pendingSet = true;
    m_pendingClears = clearsWhenFired;
    m_pending.start(ms);
}

// The rules classify the click first; all kinds but an ignored one end in new lines and a repaint.
// A plain click is the one that asks for a switch of the unit.
void VNPresetList::onRowClick(const PresetLine& line, Qt::KeyboardModifiers mods)
{
    if (!m_list || line.index < 0)
        return;
    const int i = line.index;
    const int selected = m_list->selectedIndex();
    // Modifiers come from the click itself, so none can stick.
    const auto click = PresetListRules::classify(m_clickReady, i == selected, mods & Qt::ControlModifier,
                                                 mods & Qt::ShiftModifier);
    switch (click) {
    // Each ignored click starts the wait afresh, so rows accept clicks again clickRearmMs after
    // the last of a quick series.
    case PresetListRules::Click::Ignored: startPending(m_delays.clickRearmMs, false); return;
    case PresetListRules::Click::ClearMulti: m_selectedList.clear(); break;
    case PresetListRules::Click::Ctrl: PresetListRules::ctrlAdd(m_selectedList, selected, i); break;
    case PresetListRules::Click::Shift:
        // A range on the first tab runs over the rows as filtered, so it needs the clicked
        // position; on the style tab it is worked out from the groups and the preset index.
        if (m_tab == AllPatch)
            PresetListRules::shiftAddRows(m_selectedList, m_list->rowMap(), selected, line.position);
        else
            PresetListRules::shiftAddCells(m_selectedList, m_groups, selected, i);
        break;
    case PresetListRules::Click::Plain:
        m_selectedList.clear();
        // Closes the rows to further switches until a timer or the end of an arrow step sets this
        // again.
        m_clickReady = false;
        // The current index stays the preset the unit has loaded until it
        // sends the new one: a save meanwhile goes where the edits came from.
        m_list->updateSelectedIndex(this, i, true);
        break;
    }
    rebuild();
    shownView()->update();
}

// Returns true when the key is consumed. Arrow presses move the selection in the list, and the
// unit is switched on release through arrowReleased, so holding a key does not load every preset
// passed. Keys not handled here return false.
bool VNPresetList::onKey(QKeyEvent* e, bool press)
{
    if (!m_list)
        return false;
    const bool arrow = e->key() == Qt::Key_Down || e->key() == Qt::Key_Up;
    const bool sideArrow = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
    if (press && e->matches(QKeySequence::SelectAll)) {
        m_selectedList = m_tab == AllPatch ? PresetListRules::selectAllRows(m_list->rowMap())
                                           : PresetListRules::selectAllCells(m_groups);
        rebuild();
        shownView()->update();
        return true;
    }
    if (sideArrow)
        return true; // consumed: focus stays in the list
    if (!arrow)
        return false;
    const bool down = e->key() == Qt::Key_Down;
    if (!press) {
        // Auto-repeat sends releases too; the unit switches on the real one.
        // A platform cannot always tell a repeat's release from the real one
        // (it looks for the repeat's press, which may not have come in yet),
        // so a release waits briefly for a press of the same key.
        if (e->isAutoRepeat() || !m_arrowBusy)
            return true;
        // Remembered so that the next press can be told apart: the same key means a repeat, the
        // other one a new step.
        m_releasedKey = e->key();
        m_releaseGrace.start(m_delays.releaseGraceMs);
        return true;
    }
    bool repeat = e->isAutoRepeat();
    // A press within the grace time shows that the earlier release was not the end, or that the
    // user changed keys. For the same key m_arrowBusy stays set and the hold goes on; for the
    // other, the first step is finished before this one starts.
    if (m_releaseGrace.isActive()) {
        m_releaseGrace.stop();
        if (e->key() == m_releasedKey)
            repeat = true;
        else
            arrowReleased(); // the other arrow: the first one was let go
    }
    if (m_list->rowMap().size() == 0)
        return true;
    // Unsaved edits would be lost by moving on, so the selection stays put until the prompt is
    // answered.
    if (currentChanged()) {
        // One prompt per press: a held key does not ask again.
        if (m_arrowBusy || repeat)
            return true;
        // Set before the prompt opens, so that further presses stop at the check above instead of
        // opening another one.
        m_arrowBusy = true;
        QPointer<VNPresetList> self(this);
        // Used for both answers: at once when the user does not save, or after a delay when saving
        // came first. It moves the selection and switches the unit itself, because the key's
        // release may be long past.
        auto step = [self, down] {
            if (!self || !self->m_list)
                return;
            self->m_arrowBusy = false;
            self->m_list->updateSelectedIndexWithBool(down, false);
            self->switchUnitTo(self->m_list->selectedIndex());
            self->rebuild();
        };
        // Only OK and Cancel answer it; left unanswered (its window gone),
        // nothing moves and the keys work again.
        m_dialogs.saveChanges(
            this,
            [self, step] {
                if (!self)
                    return;
                self->saveCurrent();
                // The panel is the timer's context, so the step is dropped if the panel is
                // destroyed during the wait.
                QTimer::singleShot(self->m_delays.afterSaveMs, self, step);
            },
            step,
            [self] {
                if (self)
                    self->m_arrowBusy = false;
            });
        return true;
    }
    // A new press is swallowed while a click's switch is still waiting; a step already under way
    // passes, as it cleared m_clickReady itself.
    if (!m_arrowBusy && !m_clickReady)
        return true;
    m_arrowBusy = true;
    m_clickReady = false;
    // Repeats during the pause are consumed without a step. With a pace of 100 ms and a repeat
    // each 30 ms, those at 30, 60 and 90 ms are dropped and the one at 120 ms moves the selection.
    if (m_pendingSet)
        return true; // paced
    startPending(m_delays.arrowPaceMs, true);
    m_list->updateSelectedIndexWithBool(down, false);
    rebuild();
    return true;
}

// Ends an arrow step and switches the unit once, to wherever the selection stopped. It is called
// by the grace timer and directly by onKey, so it stops the timer itself, and a second call finds
// m_arrowBusy clear and does nothing.
void VNPresetList::arrowReleased()
{
    m_releaseGrace.stop();
    if (!m_arrowBusy || !m_list)
        return;
    m_arrowBusy = false;
    const int selected = m_list->selectedIndex();
    // Going down and back up ends on the loaded preset: there is nothing to switch and so no
    // notice to wait for, and clicks are accepted at once.
    if (selected != m_control.index)
        switchUnitTo(selected);
    else
        m_clickReady = true;
}

void VNPresetList::switchUnitTo(int index)
{
    if (m_list)
        m_list->updateDeviceCurretIndex(index);
}

// A gap is a place between rows, not a row. For row 3, gap 3 lies just above it and gap 4 just
// below, so neither moves it.
void VNPresetList::onDrop(int fromPosition, int gap)
{
    if (!m_list)
        return;
    if (gap == fromPosition || gap == fromPosition + 1)
        return; // dropped where it was
    setMovePreset(PresetListRules::dropTarget(fromPosition, gap), fromPosition);
}

// Takes positions in the shown rows, target first, and needs m_list, which onDrop has checked.
// Both are turned into full-list indexes before the move, because the move changes what they refer
// to.
void VNPresetList::setMovePreset(int to, int from)
{
    const int newIndex = m_list->getListModelsIndexForFilteredItems(to);
    const int oldIndex = m_list->getListModelsIndexForFilteredItems(from);
    if (newIndex < 0 || oldIndex < 0)
        return;
    m_control.movePreset(newIndex, oldIndex);
    // The selection holds preset indexes, which may name other presets after the move.
    m_selectedList.clear();
    m_list->updateSelectedIndex(this, m_control.index, false);
    rebuildGroups();
    rebuild();
    m_all->update();
}

// ---- Notices ----------------------------------------------------------------

void VNPresetList::onNotice(quint32 address)
{
    if (!m_list)
        return;
    using A = MessageAddress;
    switch (address) {
    case A::currentPresetIndex:
        m_list->setPresets(nullptr);
        // The unit's preset is selected as soon as it names it, not when its data comes.
        if (m_control.index < 0 || m_control.index >= VNModelPresetControl::kPresetCount)
            m_list->updateSelectedIndex(this, 0, true);
        else
            m_list->updateSelectedIndex(this, m_control.index, false);
        rebuild();
        break;
    case A::presetData: m_list->updateSelectedIndex(this, m_control.index, false); break;
    case A::presetName:
    case A::presetList: refreshList(); break;
    case A::presetListChanged:
        m_control.startLoadPresetList();
        m_list->updateSelectedIndex(this, m_control.index, false);
        break;
    // Each scene notice restarts the timer, so a burst of them rearms the rows once, after the
    // last.
    case A::currentScene: m_sceneRearm.start(m_delays.sceneRearmMs); break;
    case A::presetDelete: m_control.requestCurretIndex(); break;
    case A::presetSwap:
    case A::presetMove:
        // The groups hold preset indexes, so they are made again before the selection and lines
        // that depend on the new order.
        rebuildGroups();
        m_list->updateSelectedIndex(this, m_control.index, false);
        rebuild();
        break;
    case A::presetCopy: refreshList(); break;
    // No lines change here: the repaint below is enough, since lookOf reads the unsaved mark while
    // painting.
    case A::presetModified: break;
    default: return;
    }
    shownView()->update();
}

// ---- Row menu ---------------------------------------------------------------

QList<int> VNPresetList::targetsFor(int index) const
{
    return m_selectedList.isEmpty() ? QList<int>{index} : m_selectedList;
}

// Looked up anew each time, because the copied preset may have moved or gone; a negative result
// disables pasting in the menu.
int VNPresetList::pasteSource() const
{
    return PresetListRules::resolveCopied(m_control.presetList, m_control.copiedPresetIndex, PresetListMenu::copiedId());
}

// Which entries appear is fixed when the menu opens, but the presets they act on are read when one
// is chosen. Import, rename, copy and paste use the clicked row alone; export, style and delete
// use targetsFor.
void VNPresetList::openMenu(const PresetLine& line, QPoint surfacePos)
{
    const int i = line.index;
    const bool styleTab = m_tab == Style;
    const auto entries = PresetListRules::rowMenu(!m_selectedList.isEmpty(), styleTab, pasteSource() >= 0);
    // The menu is shown on the route host rather than inside this panel, so an entry can be chosen
    // after the panel is gone.
    QPointer<VNPresetList> self(this);
    m_menu = ContextMenu::showContextMenu(
        surfacePos,
        [self, entries, i, surfacePos](ContextMenu& menu) {
            QList<QWidget*> out;
            for (const auto& entry : entries) {
                const auto op = entry.op;
                out.append(new PresetMenuEntry(vnTr(entry.text), entry.enabled, entry.red, menu, [self, op, i, surfacePos] {
                    if (!self)
                        return;
                    switch (op) {
                    case PresetListRules::MenuOp::Import: self->importPresetPaths(i); break;
                    case PresetListRules::MenuOp::Export: self->startExport(self->targetsFor(i)); break;
                    case PresetListRules::MenuOp::Rename: self->renamePreset(i); break;
                    case PresetListRules::MenuOp::Copy: self->copyPreset(i); break;
                    case PresetListRules::MenuOp::Paste: self->pastePreset(i); break;
                    case PresetListRules::MenuOp::Style: self->openStyleMenu(self->targetsFor(i), surfacePos); break;
                    case PresetListRules::MenuOp::Delete: self->deletePresets(self->targetsFor(i)); break;
                    }
                }));
            }
            return out;
        },
        AppNavigator::host());
}

// Takes the targets by value, so a later change of selection does not alter what is filed. The
// entry's place in listName is the style number given to catePreset, so the names must be listed
// unsorted and without gaps.
void VNPresetList::openStyleMenu(const QList<int>& targets, QPoint surfacePos)
{
    QPointer<VNPresetList> self(this);
    m_menu = ContextMenu::showContextMenu(
        surfacePos,
        [self, targets](ContextMenu& menu) {
            QList<QWidget*> out;
            const QStringList names = vn_functions::listName();
            for (int s = 0; s < names.size(); ++s)
                out.append(new PresetMenuEntry(vnTr(names.at(s)), true, false, menu, [self, targets, s] {
                    if (self)
                        self->catePreset(targets, s);
                }));
            return out;
        },
        AppNavigator::host());
}
