/*
 * Turns a list of SettingRow descriptions into widgets in a scrolling column. The constructor
 * draws once from the data already mirrored and then requests the page's group, at once or at the
 * first show. A notice inside the page's ranges runs rebuild, which calls the row function again,
 * makes a widget through makeRow where none fits, and fills each one through applyRow. lineUp and
 * chainKeyboardOrder read m_widgets and m_order, so they run after both hold the new rows. A
 * window resize takes the shorter path through relayout, which does not ask for new rows.
 */
#include "Views/Global/SettingsRowsPage.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Views/Global/GlobalWidgets.h"
#include "dialog/DialogFrame.h"
#include "model/preset/PresetLink.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

// Width of the settings pages' drop-down fields (design units).
constexpr double kFieldWidth = 200;

const QColor kGrey = QColor::fromRgba(0xFFCCCCCC);

// Headed pairs of pictures (the display page's layouts).
class PicturesRow : public QWidget {
public:
    explicit PicturesRow(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("picturesRow"));
        m_row = new QHBoxLayout(this);
        ScaledSizes::margins(this, m_row, 50, 0, 0, 0);
        ScaledSizes::spacingW(this, m_row, 60);
    }
    void setGroups(const QList<SettingRow::PictureGroup>& groups)
    {
        // The widgets are made again only when the number of groups changes. Otherwise the loop
        // below hands new state to the pictures already there.
        if (m_headings.size() != groups.size()) {
            // The box around a heading also owns that group's pictures, so deleting it removes the
            // whole group and its layout entry. What is left for the takeAt loop is the stretch,
            // which would otherwise pile up with every remake.
            for (QLabel* l : m_headings)
                delete l->parentWidget();
            m_headings.clear();
            m_pictures.clear();
            while (QLayoutItem* it = m_row->takeAt(0))
                delete it;
            for (const auto& g : groups) {
                auto* box = new QWidget(this);
                auto* col = new QVBoxLayout(box);
                col->setContentsMargins(0, 0, 0, 0);
                col->setSpacing(10);
                auto* h = DialogFrame::plainLabel(QString(), VNFonts::size15, kGrey, box);
                col->addWidget(h);
                auto* pics = new QHBoxLayout;
                ScaledSizes::spacingW(box, pics, 20);
                QList<SelectImageMode*> list;
                for (int i = 0; i < g.pictures.size(); ++i) {
                    auto* p = new SelectImageMode(box);
                    pics->addWidget(p);
                    list << p;
                }
                col->addLayout(pics);
                m_row->addWidget(box);
                m_headings << h;
                m_pictures << list;
            }
            m_row->addStretch(1);
        }
        for (int gi = 0; gi < groups.size(); ++gi) {
            const auto& g = groups.at(gi);
            m_headings.at(gi)->setText(g.heading);
            // The second bound keeps the index within the widgets made for this group.
            for (int i = 0; i < g.pictures.size() && i < m_pictures.at(gi).size(); ++i) {
                const auto& pic = g.pictures.at(i);
                m_pictures.at(gi).at(i)->setState(pic.asset, pic.label, g.onChoose, g.chosen, pic.value);
            }
        }
    }
    QList<QList<SelectImageMode*>> pictures() const { return m_pictures; }

private:
    QHBoxLayout* m_row;
    QList<QLabel*> m_headings;
    QList<QList<SelectImageMode*>> m_pictures;
};

// Used when a slider is made, when its row is filled again and when the window is resized, so all
// three give the widget the same range and look. Only the value, range, width, conversion and
// track rule come from the row.
ValueSliderSpec sliderSpec(const SettingRow& row)
{
    ValueSliderSpec s;
    s.upAndDown = false;
    s.width = row.sliderWidth;
    s.height = 15;
    s.min = row.min;
    s.max = row.max;
    s.step = 1;
    s.value = double(row.value);
    s.index = 1;
    s.conversionId = row.conversionId;
    s.activeColor = VNColors::app_main;
    s.inactiveColor = QColor::fromRgba(0xFF080808);
    s.editable = true;
    s.trackHeight = row.scaledTrack ? ScreenAdapt::h(8) : 8;
    return s;
}

}  // namespace

// Runs the row builders of all five pages and keeps the widest title need. Only the titles are
// used; the rows themselves are dropped. If the pages need 150, 180 and 165, the result is 180 for
// each of them. Kinds without a title column fall to the default branch and do not widen it.
int SettingsRowsPage::sharedTitleColumn(const SettingsPageLogic::Context& c)
{
    using namespace SettingsPageLogic;
    int column = 0;
    // The braces deduce one pointer type, so a page's row function has to share this exact
    // signature to join the list.
    for (const auto rowsOf : {&inputOutputRows, &usbAudioRows, &midiRows, &controlRows, &displayRows}) {
        for (const SettingRow& r : rowsOf(c)) {
            switch (r.kind) {
            case SettingRow::Kind::DropDown:
                column = std::max(column, DownboxRow::neededTitleWidth(r.title, VNFonts::size14, 150));
                break;
            case SettingRow::Kind::DropDownMap:
                column = std::max(column, DownboxRow::neededTitleWidth(r.title, VNFonts::size15, r.titleWidth));
                break;
            case SettingRow::Kind::Slider:
                column = std::max(column, DownboxRow::neededTitleWidth(r.title, VNFonts::size15, 150));
                break;
            default:
                break;
            }
        }
    }
    return column;
}

SettingsRowsPage::SettingsRowsPage(const QString& name, SettingsPageLogic::PageTraffic traffic, RowsFn rows,
                                   QWidget* parent)
    : QWidget(parent), m_traffic(std::move(traffic)), m_rows(std::move(rows))
{
    setObjectName(name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("settingsColumn"));
    m_column->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // The rows take the keyboard; the area itself shows no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 30, 0, 30);
    m_layout->setSpacing(0);
    // The column gets its layout before this call, as QScrollArea requires, and belongs to the
    // scroll area from here on.
    scroll->setWidget(m_column);
    outer->addWidget(scroll);

    // The first drawing comes before the request, so the page has its rows from the mirror even
    // when no reply arrives.
    rebuild();
    // A new window size lays the rows out again where they are; nothing is asked.
    ScaledSizes::add(this, [this](const QSize&) { relayout(); });
    // Without a unit PresetLink sends nothing.
    if (s_askWhenShown > 0)
        m_askPending = true;
    else
        PresetLink::request(m_traffic.request);
    // Notices reach every subscriber, so the range test keeps changes to other pages' items from
    // redrawing this one.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (SettingsPageLogic::inRanges(m_traffic, quint32(e.address)))
            rebuild();
    });
}

// Sends the request that the constructor put off. Spontaneous shows come from the window system,
// for example when a minimised window returns, and do not count as the first showing. The flag is
// cleared before the request, so later shows send nothing.
void SettingsRowsPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_askPending && !e->spontaneous()) {
        m_askPending = false;
        PresetLink::request(m_traffic.request);
    }
}

QStringList SettingsRowsPage::rowTitles() const
{
    // The titles sit in a hash without order, so m_order supplies the sequence shown on the page.
    QStringList out;
    for (const QString& k : m_order)
        out << m_titles.value(k);
    return out;
}

QList<quint32> SettingsRowsPage::rowAddresses() const { return m_addresses; }

// Makes the bare widget for a row's kind. The callbacks stay empty because rebuild calls applyRow
// right after, which passes the real ones. The class made here for a kind must be the one applyRow
// casts to.
QWidget* SettingsRowsPage::makeRow(const SettingRow& row)
{
    GlobalWidgets& g = GlobalWidgets::getInstance();
    switch (row.kind) {
    case SettingRow::Kind::DropDown: return g.getDownbox(row.title, row.fieldWidth, row.options, row.index, {}, QColor::fromRgba(0xFF666666), 50, m_column);
    case SettingRow::Kind::DropDownMap:
        return g.getDownboxMap(row.title, row.titleWidth, row.fieldWidth, row.options, row.map, row.shownText, {}, 50,
                               m_column);
    case SettingRow::Kind::Switch: return g.getTextImageButWidget(row.title, row.subtitle, int(row.value), {}, m_column);
    case SettingRow::Kind::ClockSwitch: return new SwitchRow(SwitchRow::Style::Clock, m_column);
    case SettingRow::Kind::Slider: return new TitledSliderRow(50, 150, sliderSpec(row), m_column);
    case SettingRow::Kind::Colors: {
        ColorRow* colors = g.getColorWidget(row.title, row.value, {}, m_column);
        colors->setLeftGap(50);
        return colors;
    }
    case SettingRow::Kind::Pictures: return new PicturesRow(m_column);
    case SettingRow::Kind::Note: {
        auto* w = new QWidget(m_column);
        auto* l = new QHBoxLayout(w);
        ScaledSizes::margins(w, l, 50, 0, 0, 0);
        auto* label = DialogFrame::plainLabel(QString(), VNFonts::size14, QColor::fromRgba(0xFF808080), w);
        // applyRow finds the label by this name, so the two must stay the same.
        label->setObjectName(QStringLiteral("noteText"));
        l->addWidget(label);
        l->addStretch(1);
        return w;
    }
    }
    // Reached only by a kind outside the cases above. The caller uses the result without a null
    // check, so a blank widget is returned.
    return new QWidget(m_column);
}

// Puts a row's current values and callbacks into its widget, new or reused. The static casts are
// unchecked and hold because rebuild replaces a widget whose recorded kind differs from the row's.
void SettingsRowsPage::applyRow(QWidget* w, const SettingRow& row)
{
    w->setAccessibleName(row.title);
    switch (row.kind) {
    case SettingRow::Kind::DropDown:
        // The callback is copied into the wrapper, since the row lives only as long as the list it
        // came from. A row without onChoose then ignores a choice instead of calling an empty
        // function, which would throw.
        static_cast<DownboxRow*>(w)->setByPosition(row.title, row.options, row.index, [fn = row.onChoose](int v) {
            if (fn)
                fn(v);
        });
        break;
    case SettingRow::Kind::DropDownMap:
        static_cast<DownboxRow*>(w)->setByMap(row.title, row.options, row.map, row.shownText, [fn = row.onChoose](int v) {
            if (fn)
                fn(v);
        });
        break;
    case SettingRow::Kind::Switch:
    case SettingRow::Kind::ClockSwitch:
        static_cast<SwitchRow*>(w)->setState(row.title, row.subtitle, int(row.value), [fn = row.onChoose](int v) {
            if (fn)
                fn(v);
        });
        break;
    case SettingRow::Kind::Slider:
        static_cast<TitledSliderRow*>(w)->setState(row.title, sliderSpec(row), row.onSlide);
        break;
    case SettingRow::Kind::Colors: static_cast<ColorRow*>(w)->setState(row.title, row.value, row.onChoose); break;
    case SettingRow::Kind::Pictures: static_cast<PicturesRow*>(w)->setGroups(row.groups); break;
    case SettingRow::Kind::Note:
        if (auto* l = w->findChild<QLabel*>(QStringLiteral("noteText")))
            l->setText(row.title);
        break;
    }
}

// Matches the new rows to the existing widgets by key, then lays all of them out in the new order.
// Going from rows A, B, C to A, C, D keeps the widgets of A and C, makes D and drops B. Keys must
// be unique within a page, because the maps hold one widget, kind and title for each.
void SettingsRowsPage::rebuild()
{
    ++m_rebuilds;
    // The rows' callbacks can keep this rebuild function for later, so it checks through a guarded
    // pointer that the page still exists.
    QPointer<SettingsRowsPage> self(this);
    const QList<SettingRow> rows = m_rows(SettingsPageLogic::current([self] {
        if (self)
            self->rebuild();
    }));
    QHash<QString, QPointer<QWidget>> kept;
    QStringList order;
    // The gaps are plain pointers to spacers that the takeAt loop below deletes, so the list is
    // emptied along with them.
    m_gaps.clear();
    m_titles.clear();
    m_addresses.clear();
    // Deletes the layout's items only. The row widgets remain children of m_column and are added
    // again below.
    while (QLayoutItem* it = m_layout->takeAt(0))
        delete it;
    for (const SettingRow& row : rows) {
        QWidget* w = m_widgets.value(row.key);
        // A row that keeps its key but changes its kind needs another widget class, so the old
        // widget cannot be filled again.
        if (!w || m_kinds.value(row.key) != row.kind) {
            if (w) {
                w->hide();
                // A choice in this very widget may have started the rebuild, so it is deleted once
                // control is back in the event loop.
                w->deleteLater();
            }
            w = makeRow(row);
            w->setObjectName(row.key);
            m_kinds.insert(row.key, row.kind);
        }
        applyRow(w, row);
        m_layout->addWidget(w);
        if (row.gapAfter > 0) {
            auto* gap = new QSpacerItem(0, qRound(ScreenAdapt::h(row.gapAfter)), QSizePolicy::Minimum, QSizePolicy::Fixed);
            m_layout->addSpacerItem(gap);
            // The unscaled size is kept beside the spacer so that relayout can scale it again for
            // another window.
            m_gaps.append({gap, row.gapAfter});
        }
        // A child made under a visible parent starts hidden, so a row that appears later has to be
        // shown explicitly.
        w->show();
        kept.insert(row.key, w);
        order << row.key;
        m_titles.insert(row.key, row.title);
        if (row.address != 0 && row.kind != SettingRow::Kind::Pictures)
            m_addresses << row.address;
    }
    m_layout->addStretch(1);
    // Removes rows whose key is gone. A widget replaced above for its kind is still in the old
    // map, but its key is in kept, so it is passed over here and its new kind entry survives.
    for (auto it = m_widgets.begin(); it != m_widgets.end(); ++it)
        if (!kept.contains(it.key()) && it.value()) {
            it.value()->hide();
            it.value()->deleteLater();
            m_kinds.remove(it.key());
        }
    m_widgets = kept;
    m_order = order;
    m_rowsShown = rows;
    lineUp();
    chainKeyboardOrder();
}

void SettingsRowsPage::chainKeyboardOrder()
{
    // A row made at a rebuild (one that appears, or changes its kind or its
    // choices with the unit's reply) joins the window's Tab chain at its end;
    // Tab goes down the rows in the order they are shown.
    QList<QWidget*> stops;
    for (const QString& key : std::as_const(m_order)) {
        QWidget* row = m_widgets.value(key);
        if (!row)
            continue;
        // findChildren returns descendants only, so a row that takes focus itself is tested
        // separately.
        if (row->focusPolicy() & Qt::TabFocus)
            stops << row;
        for (QWidget* w : row->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus)
                stops << w;
    }
    // Links neighbours pairwise: stops a, b, c give a to b, then b to c. With fewer than two stops
    // nothing is changed.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

void SettingsRowsPage::relayout()
{
    // Each gap is scaled from its design size, not from its present height, so rounding does not
    // build up over many resizes.
    for (const auto& [gap, design] : std::as_const(m_gaps))
        gap->changeSize(0, qRound(ScreenAdapt::h(design)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The sliders whose track follows the window's height take it again
    // (a value being typed keeps its field).
    for (const SettingRow& row : std::as_const(m_rowsShown))
        if (row.kind == SettingRow::Kind::Slider && row.scaledTrack)
            if (auto* w = qobject_cast<TitledSliderRow*>(m_widgets.value(row.key).data()))
                w->setState(row.title, sliderSpec(row), row.onSlide);
    lineUp();
    // A layout does not notice changeSize on a spacer by itself; without this the old gaps would
    // stay until something else caused a new layout.
    m_layout->invalidate();
}

// Works in two passes, because no row can be placed before the widest title is known. The first
// pass raises the shared width to what the shown rows need, and the second hands the result to
// each row.
void SettingsRowsPage::lineUp()
{
    const QHash<QString, QPointer<QWidget>>& kept = m_widgets;
    const QStringList& order = m_order;
    // One title column for the drop-down and slider rows of every settings page;
    // the switches end where the drop-down fields end.
    int titleColumn = sharedTitleColumn(SettingsPageLogic::current({}));
    for (const QString& key : order) {
        if (auto* row = qobject_cast<DownboxRow*>(kept.value(key).data()))
            titleColumn = std::max(titleColumn, row->neededTitleWidth());
        else if (auto* slider = qobject_cast<TitledSliderRow*>(kept.value(key).data()))
            titleColumn = std::max(titleColumn, slider->neededTitleWidth());
    }
    // Sets the text width so that text and tap area together end at the fields' right edge. With a
    // title column of 160, a field scaled to 200 and a tap area 40 wide, the text gets 320 and the
    // switch ends at 360.
    const int switchText = titleColumn + qRound(ScreenAdapt::w(kFieldWidth)) - SwitchRow::kTapSize.width();
    for (const QString& key : order) {
        QWidget* w = kept.value(key).data();
        if (auto* row = qobject_cast<DownboxRow*>(w))
            row->setTitleColumn(titleColumn);
        else if (auto* slider = qobject_cast<TitledSliderRow*>(w))
            slider->setTitleColumn(titleColumn);
        else if (auto* sw = qobject_cast<SwitchRow*>(w))
            sw->setTextColumn(switchText);
    }
}
