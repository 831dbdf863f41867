/*
 * Runs the effect picker: a category column beside a model area that shows a list or a grid, with
 * a class filter and a view switch above it. Bus events lead to getModelSource(), which reads the
 * selected slot from the preset control into m_slot, m_category and m_chosen; rebuild() then
 * derives m_models, the badges and the content sizes. The painted columns keep no selection of
 * their own: they read those fields, and drawing and hit tests share the PickerGeometry
 * rectangles. A tap passes PickerRules before sureAction() writes it to the slot and tells the
 * rest of the program. Sizes have to be rebuilt before a scroll is worked out. Renaming or
 * deleting a user IR is a separate exchange, one at a time, closed by an answer or a timeout.
 */
#include "Views/Editor/picker/VNModelSelect.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "Views/Editor/chain/SlotMenuEntryView.h"
#include "Views/Editor/picker/ModelBadge.h"
#include "Views/Editor/picker/PickerScroll.h"
#include "vn_components_package/ScrollMotion.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/DropdownSearch.h"
#include "dialog/DialogHelper.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/Toast.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelCategory.h"
#include "model/catalogue/VNModelManager.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "provider/EffectChainProvider.h"
#include "res/AppPreferences.h"
#include "Views/Editor/picker/EffectPictures.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AppImages.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

// ---- Rules

bool PickerRules::editable(const VNModelPresetControl& control)
{
    // Choices are open only with a preset loaded and in scene 0; the other selection rules ask
    // this first, so in another scene both columns refuse taps.
    return control.currentPreset && control.scene == 0;
}

// Tests run from the hardest refusal to the softest: not editable, then the IR limit, then the
// time. Missing knowledge (no slot time yet, no category name, no cost entry) counts as
// permission, and NONE, index -1, passes without a time test.
bool PickerRules::canCategory(const VNModelPresetControl& control, const VNModelManagerCenter& catalogue, int index,
                              std::optional<double> slotTime)
{
    if (!editable(control))
        return false;
    // Tested before the time, so the limit of two holds even while the slot time is still unknown.
    if (index == kIrCategory && control.IRSlotNum() >= 2)
        return false;
    if (!slotTime || index < 0)
        return true;
    const auto name = catalogue.getCategoryName(index);
    if (!name)
        return true;
    const auto it = VNModelManager::algTimes.constFind(*name);
    // A category the cost table does not know is not held back.
    if (it == VNModelManager::algTimes.constEnd())
        return true;
    // One affordable cost is enough: with costs 20 and 12 and a slot time of 15, the 12 lets the
    // category through. An empty cost list refuses it.
    for (int cost : *it) {
        if (cost <= *slotTime)
            return true;
    }
    return false;
}

// The same test for a single model. A cost equal to the slot time still fits, and an unknown time
// or a null model is not held back.
bool PickerRules::canTimeSelect(const VNModelPresetControl& control, const VNModelManagerCenter& catalogue,
                                const VNModel* model, std::optional<double> slotTime)
{
    if (!editable(control))
        return false;
    if (!slotTime || !model)
        return true;
    return catalogue.getAlgTime(model) <= *slotTime;
}

int PickerRules::firstFitting(const QList<VNModelPtr>& models, const VNModelManagerCenter& catalogue,
                              std::optional<double> slotTime)
{
    // With no slot time the first position wins at once, so a non-empty list gives 0. With one,
    // null entries and models that cost too much are passed over; -1 means that nothing fits or
    // the list is empty.
    for (int i = 0; i < models.size(); ++i) {
        if (!slotTime || (models[i] && catalogue.getAlgTime(models[i]) <= *slotTime))
            return i;
    }
    return -1;
}

QString PickerRules::shownName(const VNModel& model)
{
    // Not getName: that folds every user IR into one generic label, which is right
    // for its picture but would hide which slot a row stands for.
    return model.name;
}

bool PickerRules::isUserIr(const VNModel* model)
{
    return model && model->classify && *model->classify == QLatin1String("User IR");
}

// Turns a position in the shown list into the ordinal among its user IRs. For a list of factory,
// user, factory, user, position 3 gives 1, and position 2 gives -1. The result is used as an index
// into userIRList(), so the shown user IRs have to stand in that list's order.
int PickerRules::userIrIndex(const QList<VNModelPtr>& shown, int position)
{
    if (position < 0 || position >= shown.size() || !isUserIr(shown[position].get()))
        return -1;
    int ordinal = 0;
    for (int i = 0; i < position; ++i)
        ordinal += isUserIr(shown[i].get());
    return ordinal;
}

// ---- Geometry

QRectF PickerGeometry::categoryIconRect(const QRectF& row)
{
    return QRectF(row.left() + kCategoryIconLeft, row.center().y() - kCategoryIcon / 2.0, kCategoryIcon, kCategoryIcon);
}

QRectF PickerGeometry::categoryNameRect(const QRectF& row)
{
    return row.adjusted(kCategoryIconLeft + kCategoryIcon + kCategoryNameGap, 0, 0, 0);
}

// n cells need n widths but only n - 1 gaps, so one gap is added to the width before dividing.
// Were cells 100 wide with a gap of 10, a width of 320 would give 330 / 110 = 3. The floor of 1
// keeps cellRect() from dividing by zero.
int PickerGeometry::columns(int width) { return std::max(1, (width + kCellGap) / (kCellW + kCellGap)); }

int PickerGeometry::listMinimumWidth(const QFontMetrics& fm, const QStringList& names)
{
    int widest = 0;
    for (const QString& n : names)
        widest = std::max(widest, fm.horizontalAdvance(n));
    // Room for the widest name with its margins and the scroll bar, so a list row need not cut it,
    // and at least one grid cell, so both views fit the same column.
    return std::max(kCellW, kListTextLeft + widest + kListTextRight + kScrollBar + 1);
}

QFont PickerGeometry::nameFont(const QFont& base)
{
    QFont f = base;
    // Qt accepts only pixel sizes above zero, hence the floor of 1. Measuring in fitModelColumn()
    // and painting both use this font; a difference between them would cut names that were
    // measured as fitting.
    f.setPixelSize(std::max(1, qRound(VNFonts::size13)));
    return f;
}

// The one source of cell positions for painting, hit tests, tooltips and content height. In the
// grid the spare width is shared out over n + 1 gaps, outer edges included. With cells 100 wide
// and 3 columns in 320, spare is 20 and the gap 5, so index 4 lies in the second row at x = 5 +
// 105 = 110. What the division leaves over stays at the right.
QRect PickerGeometry::cellRect(int index, int width, bool grid)
{
    if (!grid)
        return QRect(0, index * kListRow, width, kListRow);
    const int n = columns(width);
    const int spare = std::max(0, width - n * kCellW);
    const int gap = spare / (n + 1);
    return QRect(gap + (index % n) * (kCellW + gap), (index / n) * kCellH, kCellW, kCellH);
}

// Breaks a name into at most two lines: the first takes as many whole words as fit, the second
// takes the rest and is shortened in its middle, which keeps the end of the name readable.
QStringList PickerGeometry::gridNameLines(const QFontMetrics& fm, const QString& name, int width)
{
    if (fm.horizontalAdvance(name) <= width)
        return {name};
    // The longest start that fits, ending at a space when there is one.
    int cut = 0;
    for (int i = 1; i <= name.size(); ++i) {
        if (fm.horizontalAdvance(name.left(i)) > width)
            break;
        cut = i;
    }
    // One character past the cut is searched too, so a cut falling just before a space stays
    // there. For "Super Lead Tube" a cut of 10 finds the space at 10 and keeps "Super Lead"; a cut
    // of 8 goes back to the space at 5 and leaves "Lead Tube" for the second line. A leading space
    // does not count.
    const int space = int(name.left(cut + 1).lastIndexOf(QLatin1Char(' ')));
    if (space > 0)
        cut = space;
    // When not even one character fits, cut is still 0; taking one anyway keeps the first line
    // from being empty.
    cut = std::max(cut, 1);
    const QString first = name.left(cut).trimmed();
    const QString rest = name.mid(cut).trimmed();
    // Nothing is left when only spaces follow the cut, or when the name is a single character too
    // wide for the line; it then becomes one shortened line.
    if (rest.isEmpty())
        return {fm.elidedText(name, Qt::ElideMiddle, width)};
    return {first, fm.elidedText(rest, Qt::ElideMiddle, width)};
}

QRectF PickerGeometry::tileRect(const QRect& cell)
{
    return QRectF(cell).adjusted(kTileInsetX, kTileInsetY, -kTileInsetX, -kTileInsetY);
}

int PickerGeometry::gridPictureSide(const QFontMetrics& fm, int lines)
{
    // The tile holds, 2 below its top, the picture, a 4 px gap and the lines,
    // which end the name's inset above the tile's bottom corners.
    const int room = kCellH - 2 * kTileInsetY - 2 - 4 - kNameInset - lines * fm.lineSpacing();
    // Kept between 40 and 68: room for 75 gives 68, room for 30 still gives 40. A second name line
    // lowers the room by one line spacing.
    return std::clamp(room, 40, 68);
}

QRectF PickerGeometry::gridNameLineRect(const QRectF& tile, int side, int line, int lineHeight)
{
    return QRectF(tile.left() + kNameInset, tile.top() + 2 + side + 4 + line * lineHeight,
                  tile.width() - 2 * kNameInset, lineHeight);
}

int PickerGeometry::hitModel(QPoint at, int count, int width, bool grid)
{
    // Tests the very rectangles that are painted, so a point in a gap between grid cells hits
    // nothing and gives -1. The width passed in has to be the one the view is laid out with, or
    // the columns would differ.
    for (int i = 0; i < count; ++i) {
        if (cellRect(i, width, grid).contains(at))
            return i;
    }
    return -1;
}

// ---- Painted columns

namespace {
// Marks a selection with four open corners, each two strokes of length c. Pen and brush are
// restored afterwards, because the callers go on drawing text and pictures with the same painter.
void drawCorners(QPainter& p, const QRectF& r, double c)
{
    p.save();
    p.setPen(QPen(VNColors::app_main, 2));
    p.setBrush(Qt::NoBrush);
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    p.drawPolyline(QPolygonF({{l, t + c}, {l, t}, {l + c, t}}));
    p.drawPolyline(QPolygonF({{rt, t + c}, {rt, t}, {rt - c, t}}));
    p.drawPolyline(QPolygonF({{l + c, b}, {l, b}, {l, b - c}}));
    p.drawPolyline(QPolygonF({{rt - c, b}, {rt, b}, {rt, b - c}}));
    p.restore();
}

// Text colours for rows that are not selected: kText when the rules allow the choice, kDim when
// they refuse it.
const QColor kText = QColor::fromRgba(0xFFCCCCCC);
const QColor kDim = QColor::fromRgba(0xB7999999);
} // namespace

// Paints the category column and hands taps to the picker. The owner is kept in its own pointer
// because the scroll area takes the view over as a child of its viewport, after which
// parentWidget() is no longer the picker.
class PickerCategoryView : public QWidget {
public:
    explicit PickerCategoryView(VNModelSelect* owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("pickerCategories"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto cats = m_owner->categories();
        QFont f = font();
        f.setPixelSize(std::max(1, qRound(VNFonts::size14)));
        p.setFont(f);
        for (int row = 0; row < cats.size(); ++row) {
            const QRectF r = QRectF(m_owner->categoryRowRect(row)).adjusted(4, 3, -4, -3);
            // A null entry is the NONE row and gets -1, the value m_category holds for an empty
            // slot, so NONE is marked as shown there.
            const int index = cats[row] ? cats[row]->index : -1;
            const bool shown = index == m_owner->m_category;
            const bool can = PickerRules::canCategory(m_owner->m_control, *m_owner->m_catalogue, index,
                                                      m_owner->m_slotTime);
            if (shown)
                drawCorners(p, r, 6);
            // The category's icon, 34 wide (see through while the row is disabled).
            const QColor c = shown ? VNColors::app_main : (can ? kText : kDim);
            const QString name = cats[row] ? cats[row]->name : QStringLiteral("NONE");
            // The shown row stays fully opaque even where the rules refuse it, as in another
            // scene, so the current choice remains readable.
            p.setOpacity(can || shown ? 1.0 : 0.7);
            AppImages::paint(p, EffectPictures::categoryIcon(name), PickerGeometry::categoryIconRect(r));
            p.setOpacity(1.0);
            p.setPen(c);
            // Category names, "NONE" included, read the same in every language.
            const QString shownName = cats[row] ? name : QString();
            p.drawText(PickerGeometry::categoryNameRect(r), Qt::AlignLeft | Qt::AlignVCenter, shownName);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // Rows have one fixed height, so a division finds the row. The column may be padded below
        // its last row; a release there gives a row past the end, which chooseCategoryRow()
        // ignores.
        const int row = e->position().toPoint().y() / PickerGeometry::kCategoryRow;
        m_owner->chooseCategoryRow(row);
    }

private:
    VNModelSelect* m_owner;
};

// Paints the models of the chosen category as list rows or grid tiles and turns clicks into
// positions in m_models. Like the category column it reads its state from the picker at each
// paint, so a change shows after an update().
class PickerModelView : public QWidget {
public:
    explicit PickerModelView(VNModelSelect* owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("pickerModels"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = PickerGeometry::nameFont(font());
        p.setFont(f);
        const auto& models = m_owner->m_models;
        // One picture size for the whole grid: smaller when some name takes two lines.
        int lines = 1;
        // A first pass over the names, before anything is drawn: a single name that needs two
        // lines makes the pictures smaller in the whole grid, so that pictures and first lines
        // stay level across a row.
        if (m_owner->m_grid)
            for (const VNModelPtr& m : models)
                if (m && PickerGeometry::gridNameLines(p.fontMetrics(), PickerRules::shownName(*m), PickerGeometry::gridNameWidth()).size() > 1)
                    lines = 2;
        const int side = PickerGeometry::gridPictureSide(p.fontMetrics(), lines);
        for (int i = 0; i < models.size(); ++i) {
            const VNModelPtr& m = models[i];
            // A null entry leaves its cell empty instead of moving the others up, which keeps each
            // painted position equal to the index hitModel() returns.
            if (!m)
                continue;
            const QRectF r = PickerGeometry::tileRect(m_owner->modelRect(i));
            const bool can = PickerRules::canTimeSelect(m_owner->m_control, *m_owner->m_catalogue, m.get(),
                                                        m_owner->m_slotTime);
            const bool chosen = m->code == m_owner->m_chosen;
            // The corners need a choice that is also allowed; a chosen model the rules refuse at
            // present keeps only the accent colour of its name.
            if (chosen && can)
                drawCorners(p, r, 6);
            const QColor c = chosen ? VNColors::app_main : (can ? kText : kDim);
            if (m_owner->m_grid) {
                const QRectF icon(r.center().x() - side / 2.0, r.top() + 2, side, side);
                p.setOpacity(can ? 1.0 : 0.7);
                ModelBadge::paint(p, EffectPictures::shownModelPicture(*m), m_owner->m_badges.value(m->code), icon);
                p.setOpacity(1.0);
                p.setPen(c);
                const QStringList lines = PickerGeometry::gridNameLines(p.fontMetrics(), PickerRules::shownName(*m),
                                                                        PickerGeometry::gridNameWidth());
                const int lineH = p.fontMetrics().lineSpacing();
                for (int l = 0; l < lines.size(); ++l)
                    p.drawText(PickerGeometry::gridNameLineRect(r, side, l, lineH), Qt::AlignCenter, lines[l]);
            } else {
                p.setPen(c);
                // The rectangle was already inset by tileRect(), so 3 is taken off both text
                // margins here.
                const QRectF text = r.adjusted(PickerGeometry::kListTextLeft - 3, 0, -(PickerGeometry::kListTextRight - 3), 0);
                p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(PickerRules::shownName(*m), Qt::ElideRight, int(text.width())));
            }
        }
    }
    bool event(QEvent* e) override
    {
        // Answered here for the view as a whole, since entries are painted and not widgets of
        // their own. Passing the entry's rectangle makes Qt drop the tip once the pointer leaves
        // that entry, and a gap hides it at once.
        if (e->type() == QEvent::ToolTip) {
            // The whole name of the entry under the pointer.
            auto* help = static_cast<QHelpEvent*>(e);
            const int i = PickerGeometry::hitModel(help->pos(), int(m_owner->m_models.size()), width(), m_owner->m_grid);
            const VNModelPtr m = i >= 0 ? m_owner->m_models.value(i) : VNModelPtr();
            if (m)
                QToolTip::showText(help->globalPos(), PickerRules::shownName(*m), this, m_owner->modelRect(i));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int i = PickerGeometry::hitModel(e->position().toPoint(), int(m_owner->m_models.size()), width(),
                                               m_owner->m_grid);
        if (i < 0)
            return;
        if (e->button() == Qt::LeftButton) {
            m_owner->chooseModel(i);
        } else if (e->button() == Qt::RightButton) {
            // The menu is placed in the coordinates of the host's surface, so the point is
            // converted from this view first. mapTo() requires the surface to be an ancestor of
            // the view.
            QPoint at = e->position().toPoint();
            if (RouteHost* host = AppNavigator::host(); host && host->surface())
                at = mapTo(host->surface(), at);
            m_owner->showRightClickMenu(at, i);
        }
    }

private:
    VNModelSelect* m_owner;
};

namespace {
// A small button that holds no view state: it asks m_grid at each paint and reports a tap through
// m_tap. Whoever changes the mode has to call update() on it, as rebuild() does.
class ViewSwitchButton : public QWidget {
public:
    ViewSwitchButton(std::function<bool()> grid, std::function<void()> tap, QWidget* parent)
        : QWidget(parent)
        , m_grid(std::move(grid))
        , m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("pickerViewSwitch"));
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2B2C2E));
        p.drawRoundedRect(rect(), 4, 4);
        p.setBrush(QColor::fromRgba(0xFFCCCCCC));
        // The icon shows the present mode, four squares for the grid and three bars for the list.
        // The squares start at 8 and 16 and are 6 wide, so they span 8 to 22 and sit centred in
        // the 30 px button.
        if (m_grid()) {
            for (int i = 0; i < 4; ++i)
                p.drawRect(QRectF(8 + (i % 2) * 8, 8 + (i / 2) * 8, 6, 6));
        } else {
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(8, 9 + i * 5, 14, 2));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Releasing outside the button cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_tap();
    }

private:
    std::function<bool()> m_grid;
    std::function<void()> m_tap;
};

// Wraps a painted column in a scroll area with a thin bar and no background. The scroll area
// becomes the content's parent and owner.
QScrollArea* scrollFor(QWidget* content, QWidget* parent)
{
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    // Picked by pointer and scrolled by wheel: no Tab stop that would show nothing.
    s->setFocusPolicy(Qt::NoFocus);
    s->setWidget(content);
    // The content is sized by hand in rebuild(); a resizable widget would be stretched to the
    // viewport and lose the row padding worked out there.
    s->setWidgetResizable(false);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the content's background filling on.
    content->setAutoFillBackground(false);
    s->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;} QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
        "QScrollBar::handle:vertical{background:#404040;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    return s;
}
} // namespace

// ---- Picker

VNModelSelect::VNModelSelect(EffectChainProvider* provider, QWidget* parent, VNModelManagerCenter* catalogue)
    : QWidget(parent)
    , m_provider(provider)
    , m_control(provider->presetControl())
    , m_catalogue(catalogue ? catalogue : VNModelManagerCenter::sharedInstance())
{
    setObjectName(QStringLiteral("VNModelSelect"));
    // True means the grid. switchView() stores the same flag, so a new picker opens in the view
    // last used.
    m_grid = AppPreferences::instance().categoryList();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 10, 6, 6);
    row->setSpacing(6);
    m_categoryView = new PickerCategoryView(this);
    m_categoryScroll = scrollFor(m_categoryView, this);
    m_categoryScroll->setFixedWidth(PickerGeometry::kCategoryWidth);
    row->addWidget(m_categoryScroll);

    auto* right = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    m_filterBox = new DropdownSearch(this);
    m_filterBox->setObjectName(QStringLiteral("pickerFilter"));
    m_filterBox->setMaxHeight(150);
    m_filterBox->setButtonPicture(QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_category.png"),
                                  QSize(PickerGeometry::kFilterIcon, PickerGeometry::kFilterIcon));
    m_filterBox->setFixedHeight(30);
    connect(m_filterBox, &DropdownSearch::picked, this, [this](const QVariant& v) { setFilter(v.toString()); });
    bar->addWidget(m_filterBox, 1);
    m_viewButton = new ViewSwitchButton([this] { return m_grid; }, [this] { switchView(); }, this);
    bar->addWidget(m_viewButton);
    right->addLayout(bar);
    m_modelView = new PickerModelView(this);
    m_modelScroll = scrollFor(m_modelView, this);
    right->addWidget(m_modelScroll, 1);
    row->addLayout(right, 1);

    m_categoryScroller = new ScrollMotionPlayer(m_categoryScroll->verticalScrollBar(), this);
    m_modelScroller = new ScrollMotionPlayer(m_modelScroll->verticalScrollBar(), this);

    // Starting a running single-shot timer restarts it, so a burst of announcements ends in one
    // request for the slot time.
    m_timeRequest.setSingleShot(true);
    connect(&m_timeRequest, &QTimer::timeout, this, [this] { requestSlotTime(); });
    m_irTimeout.setSingleShot(true);
    connect(&m_irTimeout, &QTimer::timeout, this, [this] { irAnswerTimedOut(); });

    // The catalogue is loaded once at start; a new asset announces itself.
    auto& bus = GlobalEventBus::instance();
    bus.on<VNloadJsonFinishEvent>(this, [this](const VNloadJsonFinishEvent&) {
        // New assets can bring longer names, so the column's least width is measured before the
        // selection is read again and laid out.
        fitModelColumn();
        getModelSource();
    });
    bus.on<VNSlotTimeEvent>(this, [this](const VNSlotTimeEvent& e) {
        // An answer for a slot that has been left since is dropped. The second test covers the
        // state without a slot, where an event carrying -1 would otherwise match.
        if (e.slot != m_slot || m_slot < 0)
            return;
        m_slotTime = e.time;
        rebuild();
    });
    bus.on<QString>(this, [this](const QString& text) {
        if (text == QLatin1String("slotTime"))
            m_timeRequest.start(VNLinkTiming::ms(50));
        else if (text == QLatin1String("ChangePatch"))
            m_timeRequest.start(VNLinkTiming::ms(500));
    });
    // The unit confirms a delete through an operation result naming irDelete.
    bus.on<VNOperateEvent>(this, [this](const VNOperateEvent& e) {
        // Operation results arrive for other actions too; they concern the picker only while a
        // delete is waiting for its answer.
        if (quint32(e.code) != MessageAddress::operationResult || !m_pendingIr
            || m_pendingIr->address != MessageAddress::irDelete)
            return;
        const auto done = irDeleteResult(e.data, m_pendingIr->index + kUserIrIdOffset);
        // No value means the result belongs to something else: the delete stays pending and its
        // timeout keeps running. A value is turned into the status form the rename answer uses,
        // where 0 is success.
        if (done)
            onIrAnswer(MessageAddress::irDelete, *done ? 0 : 1);
    });
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        const auto a = static_cast<quint32>(e.address);
        switch (a) {
        case MessageAddress::presetData:
        case MessageAddress::chainOrder:
        case MessageAddress::slotFull:
        case MessageAddress::sceneSlotParams: {
            // Remembered first, because getModelSource() overwrites m_slot. The filter goes back
            // to All so that the slot's model is not hidden by a class picked for the previous
            // one.
            const int before = m_slot;
            m_filter = QStringLiteral("All");
            getModelSource();
            // A newly selected slot: its time is asked for shortly after the tap.
            if (m_slot != before && m_slot >= 0 && !m_timeRequest.isActive())
                m_timeRequest.start(VNLinkTiming::ms(50));
            break;
        }
        case MessageAddress::currentScene:
        case MessageAddress::irNames:
            // A scene change alters what is editable and new IR names alter the labels, but the
            // slot's selection is not read again, so no scroll or refresh follows.
            rebuild();
            break;
        case MessageAddress::irRename:
            onIrAnswer(a, e.status);
            break;
        default:
            break;
        }
    });
    fitModelColumn();
    getModelSource();
}

// Reads a result made of little-endian 32-bit words: the address at 0, the outcome at 4 and, if
// present, the IR's id at 8. Bytes 01 00 00 00 at 4 read as 1, which is success; another outcome
// is a failure. Nothing is returned when the payload is not about this delete.
std::optional<bool> VNModelSelect::irDeleteResult(const std::vector<uint8_t>& payload, int id)
{
    const auto i32 = [&payload](size_t at) {
        return qint32(quint32(payload[at]) | quint32(payload[at + 1]) << 8 | quint32(payload[at + 2]) << 16
                      | quint32(payload[at + 3]) << 24);
    };
    // The size is tested first because i32 does not check its range. A payload of 8 to 11 bytes
    // carries no id and is accepted on its address alone.
    if (payload.size() < 8 || quint32(i32(0)) != MessageAddress::irDelete)
        return std::nullopt;
    // A result naming another IR is not the answer to this delete.
    if (payload.size() >= 12 && i32(8) != id)
        return std::nullopt;
    return i32(4) == 1;
}

// Measures the names of the whole catalogue, not just those shown, so the column's least width
// does not jump with the category or the filter. The NONE entry is null and is skipped.
void VNModelSelect::fitModelColumn()
{
    QStringList names;
    for (const auto& cat : categories())
        if (cat)
            for (const auto& m : m_catalogue->getModels(cat->index, QStringLiteral("All")))
                if (m)
                    names.append(PickerRules::shownName(*m));
    m_modelScroll->setMinimumWidth(
        PickerGeometry::listMinimumWidth(QFontMetrics(PickerGeometry::nameFont(m_modelView->font())), names));
}

void VNModelSelect::fontSizeChanged()
{
    // The least width comes first, then rebuild() works out the cells and heights with the new
    // font.
    fitModelColumn();
    rebuild();
}

VNModelCategoryList VNModelSelect::categories() const { return m_catalogue->getModelCategotyArrayWithNone(); }

QRect VNModelSelect::categoryRowRect(int row) const
{
    // The width has to agree with the one rebuild() gives the category view, or the right corners
    // of the selection would be cut off or stand apart from the edge.
    return QRect(0, row * PickerGeometry::kCategoryRow, PickerGeometry::kCategoryWidth - 8, PickerGeometry::kCategoryRow);
}

QRect VNModelSelect::modelRect(int position) const
{
    return PickerGeometry::cellRect(position, m_modelView->width(), m_grid);
}

void VNModelSelect::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Viewport sizes are settled only once the picker is shown, so the content is sized again
    // before a scroll that was put off is carried out.
    rebuild();
    runPendingScroll();
}

void VNModelSelect::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The columns take their new widths once the layout has placed them.
    QPointer<VNModelSelect> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Sizes before scrolling: the scroll bar's range and the number of columns come from the
        // content size set here.
        self->rebuild();
        // The grid holds another number of models a row now: the chosen one
        // is brought back into view where the new layout put it.
        if (self->m_chosen >= 0)
            self->m_scrollPending = true;
        self->runPendingScroll();
    });
}

// Scrolling is worked out from the viewport heights, so it waits until the picker is visible and
// both viewports have one.
bool VNModelSelect::laidOut() const
{
    return isVisible() && m_categoryScroll->viewport()->height() > 0 && m_modelScroll->viewport()->height() > 0;
}

void VNModelSelect::runPendingScroll()
{
    if (m_scrollPending && laidOut()) {
        // The target is looked up again rather than stored, since the selection, the filter or the
        // view may have changed while the scroll waited. Only the scrolling is made up for; no
        // refresh is sent from here.
        const auto [position, index] = selectLocation();
        scrollToLocation(position, index);
    }
}

// Gives the places the scrolling code expects: the category's position without the NONE row, and
// the model's index in the shown list. A category in row 3 gives position 2. NONE gives -1 and 0.
// A chosen model that the filter hides gives index -1, which sends the model area to its top.
std::pair<int, int> VNModelSelect::selectLocation() const
{
    int position = -1;
    int index = 0;
    if (m_category >= 0) {
        const auto cats = m_catalogue->getModelCategotyArrayWithNone();
        for (int row = 1; row < cats.size(); ++row)
            if (cats[row] && cats[row]->index == m_category)
                position = row - 1;
        index = -1;
        for (int i = 0; i < m_models.size(); ++i)
            if (m_models[i] && m_models[i]->code == m_chosen)
                index = i;
    }
    return {position, index};
}

void VNModelSelect::jumpToSelect()
{
    const auto [position, index] = selectLocation();
    animateToSelectLocation(position, index);
}

// Callers run rebuild() first, because the scroll reads the view width and the scroll ranges that
// it sets.
void VNModelSelect::animateToSelectLocation(int categoryPosition, int modelIndex)
{
    scrollToLocation(categoryPosition, modelIndex);
    // Whether the columns scroll now or once laid out, the choice is applied
    // again without a write, so the chain and the parameters follow a re-read,
    // a filter change or a view switch.
    sureAction(true);
}

void VNModelSelect::scrollToLocation(int categoryPosition, int modelIndex)
{
    if (!laidOut()) {
        m_scrollPending = true;
        return;
    }
    // Cleared as soon as the scroll can be worked out, even if neither column needs to move; an
    // empty result below means that the target is already in view.
    m_scrollPending = false;
    QScrollBar* cats = m_categoryScroll->verticalScrollBar();
    if (const auto m = PickerScroll::category(categoryPosition, cats->value(), m_categoryScroll->viewport()->height(),
                                              cats->maximum()))
        m_categoryScroller->play(*m);
    QScrollBar* models = m_modelScroll->verticalScrollBar();
    // Models a grid row holds: what the grid lays out at its present width.
    const int perRow = PickerGeometry::columns(m_modelView->width());
    if (const auto m = PickerScroll::model(modelIndex, m_grid, perRow, models->value(),
                                           m_modelScroll->viewport()->height(), models->maximum()))
        m_modelScroller->play(*m);
}

void VNModelSelect::jumpToTop() { m_modelScroller->play(PickerScroll::top()); }

// Takes the selection over from the preset control, dropping what the picker held. Without a
// preset the slot is -1. A slot whose model the catalogue does not find is shown as NONE, with
// category and model both -1.
void VNModelSelect::getModelSource()
{
    const int position = m_control.selectModelIndex;
    m_slot = m_control.currentPreset ? m_control.getSlotID(position) : -1;
    VNModelPtr model;
    if (m_slot >= 0)
        model = m_catalogue->getModel(m_control.getCategoryIDWithSlotID(m_slot), m_control.getAlgIDWithSlotID(m_slot));
    if (!model) {
        m_category = -1;
        m_chosen = -1;
    } else {
        m_chosen = model->code;
        // The category comes from the found model, not from the slot's category id, so the marked
        // row is the one that holds the model.
        const auto cat = m_catalogue->getCategortWithModel(model);
        m_category = cat ? cat->index : -1;
    }
    rebuild();
    jumpToSelect();
}

void VNModelSelect::requestSlotTime()
{
    // The slot may have gone while the timer ran. The time itself arrives later as a
    // VNSlotTimeEvent.
    if (m_slot < 0)
        return;
    m_control.getSlotTimeData(m_slot);
}

// Puts the first model that fits the slot in place of the current one, or empties the slot for
// NONE. The checks come before m_category and m_chosen change, so a refused tap leaves the
// selection as it was.
void VNModelSelect::chooseCategoryRow(int row)
{
    const auto cats = categories();
    if (row < 0 || row >= cats.size())
        return;
    const int index = cats[row] ? cats[row]->index : -1;
    if (!PickerRules::canCategory(m_control, *m_catalogue, index, m_slotTime))
        return;
    m_filter = QStringLiteral("All");
    // The shown row, NONE on an empty slot included, only resets the filter:
    // writing the same thing again would reset the slot's follow masks and the
    // controllers aimed at it, and mark the preset as changed.
    if (index == m_category) {
        rebuild();
        return;
    }
    const QList<VNModelPtr> models = index >= 0 ? m_catalogue->getModels(index, m_filter) : QList<VNModelPtr>();
    // Stays -1 for NONE and for a category without models, and is then written as the choice.
    int chosen = -1;
    if (!models.isEmpty()) {
        const int fit = PickerRules::firstFitting(models, *m_catalogue, m_slotTime);
        if (fit < 0) {
            // Nothing of this category fits the slot: leave the slot as it is.
            Toast::showToast(vnTr(QStringLiteral("Not enough DSP for this effect")), ToastMessageType::hint);
            // The filter was already set back to All above, so the list still has to be built
            // again although the slot is unchanged.
            rebuild();
            return;
        }
        chosen = models[fit]->code;
    }
    m_category = index;
    // The slot ends up on in every scene through the choice itself: it follows
    // scene 0 again and is switched on in the current scene. Switching it on
    // scene by scene beforehand would go nowhere but into the mirror: scenes
    // without values of their own would take a copy of scene 0 there, and the
    // mirror would then hold a preset the unit does not.
    m_chosen = chosen;
    jumpToTop();
    sureAction(false);
}

void VNModelSelect::chooseModel(int position)
{
    if (position < 0 || position >= m_models.size() || !m_models[position])
        return;
    const VNModelPtr& m = m_models[position];
    // A tap on the chosen model writes nothing, for the same reason as a tap on the shown
    // category.
    if (!PickerRules::canTimeSelect(m_control, *m_catalogue, m.get(), m_slotTime) || m->code == m_chosen)
        return;
    // m refers into m_models, which rebuild() replaces during sureAction(), so m must not be read
    // after that call.
    m_chosen = m->code;
    sureAction(false);
}

// The common end of taps and re-reads. A tap (automatic false) writes to the slot first, so that
// the listeners of the event and the provider's refresh find the new model in place; an automatic
// call skips the write and only announces the choice.
void VNModelSelect::sureAction(bool automatic)
{
    const int slotId = m_control.getSlotID(m_control.selectModelIndex);
    m_slot = slotId;
    if (!automatic && slotId >= 0)
        m_control.setSelectModel(slotId, m_category, m_chosen);
    GlobalEventBus::instance().fire(VNAlgorithmRefreshEvent{m_chosen, m_category});
    if (m_provider)
        m_provider->refresh();
    rebuild();
}

void VNModelSelect::setFilter(const QString& classify)
{
    // An empty class means All. The chosen model is kept even if the new filter hides it; the
    // model area then goes to its top.
    m_filter = classify.isEmpty() ? QStringLiteral("All") : classify;
    rebuild();
    jumpToSelect();
}

void VNModelSelect::switchView()
{
    m_grid = !m_grid;
    m_switched = true;
    AppPreferences::instance().setCategoryList(m_grid);
    rebuild();
    jumpToSelect();
}

// Derives what is shown from m_category, m_filter and m_grid: the models, badges, filter entries
// and content sizes, then asks for a repaint. It neither writes to the slot nor scrolls, so event
// handlers can call it freely whenever something shown may have changed.
void VNModelSelect::rebuild()
{
    ++m_rebuilds;
    m_models = m_category >= 0 ? m_catalogue->getModels(m_category, m_filter) : QList<VNModelPtr>();
    // Told apart within the whole category, so a filter does not change a picture.
    m_badges = m_category >= 0 ? ModelBadge::forCategory(m_catalogue->getModels(m_category, QStringLiteral("All")))
                               : QHash<int, ModelBadge>();
    QList<DropdownEntry> entries;
    if (m_category >= 0) {
        // Each entry pairs a translated label with the untranslated class. The class is what comes
        // back when an entry is picked, so filtering does not depend on the language.
        for (const QString& c : m_catalogue->getAllClassifyName(m_category)) {
            if (!c.isEmpty())
                entries.append({vnTr(c), c});
        }
    } else {
        entries.append({vnTr(QStringLiteral("All")), QStringLiteral("All")});
    }
    if (m_filterBox->entries() != entries)
        m_filterBox->setEntries(entries);
    m_filterBox->setCurrentValue(m_filter);

    const int catRows = int(categories().size());
    // Padded to whole rows: with rows of 40, 500 of content and 300 visible, the furthest offset
    // of 200 is already five rows; with 310 visible it would be 190 and needs 10 more.
    m_categoryView->resize(PickerGeometry::kCategoryWidth - 8,
                           PickerScroll::wholeRowsHeight(catRows * PickerGeometry::kCategoryRow,
                                                         m_categoryScroll->maximumViewportSize().height(),
                                                         PickerGeometry::kCategoryRow));
    // The area is as wide as the room beside the scroll bar, when the list needs
    // one, so nothing (the selection's right corners) lies under the bar.
    const QSize room = m_modelScroll->maximumViewportSize();
    const int count = int(m_models.size());
    // QRect's bottom() is the last pixel inside, hence the + 1: the third of three rows 30 high
    // starts at 60 and ends at 89, which gives 90. The last cell is the lowest in both views, so
    // it alone decides the height.
    auto heightFor = [&](int w) { return count ? PickerGeometry::cellRect(count - 1, w, m_grid).bottom() + 1 : 0; };
    int width = std::max(PickerGeometry::kCellW, room.width());
    int height = heightFor(width);
    // Too tall for the room means a scroll bar, which takes width. The height is then worked out
    // again, since the narrower grid may hold fewer models a row and grow taller.
    if (height > room.height()) {
        width = std::max(PickerGeometry::kCellW, room.width() - m_modelScroll->verticalScrollBar()->sizeHint().width());
        height = heightFor(width);
    }
    // At least as high as the room, so a short or empty list still fills the area. The row height
    // has to be that of the present view, or the end of the scroll range would cut a row.
    m_modelView->resize(width, std::max(PickerScroll::wholeRowsHeight(height, room.height(),
                                                                      m_grid ? PickerGeometry::kCellH
                                                                             : PickerGeometry::kListRow),
                                        room.height()));
    m_categoryView->update();
    m_modelView->update();
    m_viewButton->update();
}

// Opens the menu only for a user IR in the IR category; for other models it returns null. The
// index is fixed when the menu opens and the entries carry it along.
ContextMenu* VNModelSelect::showRightClickMenu(QPoint windowPos, int position)
{
    if (m_category != PickerRules::kIrCategory)
        return nullptr;
    const int index = PickerRules::userIrIndex(m_models, position);
    if (index < 0)
        return nullptr;
    // The menu and its dialogs belong to the host, not to the picker, and can outlast it, so each
    // callback tests the guarded pointer before using it.
    QPointer<VNModelSelect> self(this);
    return ContextMenu::showContextMenu(windowPos, [self, index](ContextMenu& menu) {
        QList<QWidget*> views;
        views.append(new SlotMenuEntryView(vnTr(QStringLiteral("Rename")), true, false, [self, index] {
            if (!self)
                return;
            // Read when Rename is tapped, so the dialog starts with the name the catalogue holds
            // then. An index past the end starts it empty.
            const QList<VNUserIR> irs = self->m_catalogue->userIRList();
            const QString current = index < irs.size() ? irs[index].name : QString();
            DialogHelper::sinlgeInputDialog([self, index](const QString& text) {
                if (self)
                    self->renameUserIr(index, text);
            }, vnTr(QStringLiteral("Rename")), current);
        }, &menu));
        views.append(new SlotMenuEntryView(vnTr(QStringLiteral("Import IR")), true, false, [self] {
            VNAlertWidget::getInstance().getIrManageView(self ? static_cast<QWidget*>(self.data())
                                                              : AppNavigator::context());
        }, &menu));
        views.append(new SlotMenuEntryView(vnTr(QStringLiteral("Delete")), true, true, [self, index] {
            if (!self)
                return;
            DialogHelper::deletePromptDialog([self, index] {
                if (self)
                    self->deleteUserIr(index);
            }, vnTr(QStringLiteral("Are you sure to delete the selected IR file?")), vnTr(QStringLiteral("Delete")));
        }, &menu));
        return views;
    }, AppNavigator::host());
}

// Sends a new name and waits for the answer; the catalogue's list changes only in onIrAnswer(). A
// blank name is refused with a hint, while a bad index or an operation still waiting ends it
// silently.
void VNModelSelect::renameUserIr(int index, const QString& name)
{
    if (name.trimmed().isEmpty()) {
        Toast::showToast(vnTr(QStringLiteral("input content cannot be empty")), ToastMessageType::hint);
        return;
    }
    if (index < 0 || index >= m_catalogue->userIRList().size() || m_pendingIr)
        return;
    // Noted before the request goes out, so that an answer finds it. The name kept here is cut to
    // the permitted length because onIrAnswer() puts it into the list as it stands.
    m_pendingIr = PendingIr{MessageAddress::irRename, index, name.left(VNModelManagerCenter::kMaxUserIRNameLength)};
    m_control.renameUserIr(index, name);
    m_irTimeout.start(VNLinkTiming::deadlineMs(kIrAnswerMs));
}

void VNModelSelect::deleteUserIr(int index)
{
    if (index < 0 || index >= m_catalogue->userIRList().size() || m_pendingIr)
        return;
    // Deleting does not shorten the list: on success the entry takes this default name, counted
    // from 1, so index 2 becomes "User IR 3".
    m_pendingIr = PendingIr{MessageAddress::irDelete, index, QStringLiteral("User IR %1").arg(index + 1)};
    m_control.deleteUserIr(index);
    m_irTimeout.start(VNLinkTiming::deadlineMs(kIrAnswerMs));
}

void VNModelSelect::onIrAnswer(quint32 address, int status)
{
    // An answer with nothing pending, for example after the timeout, or one for the other kind of
    // operation is ignored.
    if (!m_pendingIr || m_pendingIr->address != address)
        return;
    // Copied before the reset, since the index and the name are still needed below. Clearing it
    // also lets the next rename or delete start.
    const PendingIr done = *m_pendingIr;
    m_pendingIr.reset();
    m_irTimeout.stop();
    const bool rename = address == MessageAddress::irRename;
    if (status != 0) {
        Toast::showToast(vnTr(rename ? QStringLiteral("Rename Error") : QStringLiteral("Delete Error")),
                         ToastMessageType::error);
        // After a failure the names are asked for again, so the list follows the unit rather than
        // an assumed result.
        m_control.requestUserIrNameList();
        return;
    }
    QList<VNUserIR> list = m_catalogue->userIRList();
    // The list may have been replaced by a shorter one while the answer was awaited.
    if (done.index < list.size()) {
        list[done.index].name = done.name;
        m_catalogue->setUserIRList(list);
    }
    rebuild();
    Toast::showToast(vnTr(rename ? QStringLiteral("Rename Success") : QStringLiteral("Delete Success")),
                     ToastMessageType::success);
}

// Ends an operation that got no answer in time and treats it as failed: the pending entry is
// cleared, so that another can start, and the names are requested again because the outcome is
// unknown.
void VNModelSelect::irAnswerTimedOut()
{
    if (!m_pendingIr)
        return;
    const bool rename = m_pendingIr->address == MessageAddress::irRename;
    m_pendingIr.reset();
    Toast::showToast(vnTr(rename ? QStringLiteral("Rename Error") : QStringLiteral("Delete Error")),
                     ToastMessageType::error);
    m_control.requestUserIrNameList();
}
