/*
 * Draws the editor's tool bar and runs its actions: preset name and stepping, tempo and volume
 * sliders, patch settings, the template menu and the save menu. User input goes to
 * VNModelPresetControl, and notices from the global event bus come back through onNotice, which
 * reloads the widgets from that control. Both menus share m_menu, with m_menuIsTemplates telling
 * them apart, and a template group opens as a second menu in m_submenu. ChainTemplates supplies
 * the entries, ids and widths. Menu and dialog callbacks hold the bar through a QPointer, since
 * they can run after it is gone.
 */
#include "Views/Editor/toolbar/EditToolBar.h"

#include "Views/Editor/patchsettings/PatchSettingsDialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <memory>

#include "Views/Editor/chain/SlotMenuEntryView.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/toolbar/PresetNameField.h"
#include "Widgets/controls/VnSliderApp.h"
#include "Widgets/popups/ContextMenu.h"
#include "Widgets/popups/ContextMenuPlacement.h"
#include "Widgets/popups/UpDownButton.h"
#include "Widgets/save_template_dialog/SaveTemplateDialog.h"
#include "Widgets/save_template_dialog/SaveTemplateLocatoinDialog.h"
#include "dialog/Toast.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/VNPresetSaveWindow.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"

// ---- Picture button

EditToolImageButton::EditToolImageButton(Glyph glyph, std::function<void()> handler, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_handler(std::move(handler))
{
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
}

// The flag is the button's own, apart from QWidget::isEnabled: a switched-off button still gets
// mouse events and keeps its hand cursor, and the release handler is what ignores the click.
void EditToolImageButton::setEnabledFlag(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    update();
}

QColor EditToolImageButton::glyphColour() const
{
    return m_enabled ? QColor::fromRgba(0xFFE0E0E0) : QColor::fromRgba(0xFF999999);
}

// Works on a grid of 24 units across the box, so one drawing serves any size. The button (32 less
// 4 on each side) and GlyphLabel both pass a box 24 wide, which makes u equal to 1. Only the width
// sets the scale, so the box has to be square.
void EditToolImageButton::drawGlyph(QPainter& p, Glyph glyph, const QRectF& b, const QColor& c)
{
    // The glyphs change pen and brush; the caller gets its own back at the end.
    p.save();
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF m = b.center();
    const qreal u = b.width() / 24.0;
    switch (glyph) {
    case Glyph::Settings:
        // Three tracks at 6, 12 and 18 units, with knobs at 8, 12 and 16. The brush is filled for
        // the knob and emptied again straight after.
        for (int i = 0; i < 3; ++i) {
            const qreal y = b.top() + (6 + 6 * i) * u;
            p.drawLine(QPointF(b.left() + 4 * u, y), QPointF(b.right() - 4 * u, y));
            p.setBrush(c);
            p.drawEllipse(QPointF(b.left() + (8 + 4 * i) * u, y), 2 * u, 2 * u);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case Glyph::Template:
        p.drawRect(QRectF(b.left() + 3 * u, m.y() - 3 * u, 6 * u, 6 * u));
        p.drawRect(QRectF(b.right() - 9 * u, b.top() + 4 * u, 6 * u, 5 * u));
        p.drawRect(QRectF(b.right() - 9 * u, b.bottom() - 9 * u, 6 * u, 5 * u));
        // Each line ends at the middle of a right-hand box's inner edge: the upper box spans 4 to
        // 9 units, hence 6.5, and the lower one 15 to 20, which puts its middle 6.5 above the
        // bottom.
        p.drawLine(QPointF(b.left() + 9 * u, m.y()), QPointF(b.right() - 9 * u, b.top() + 6.5 * u));
        p.drawLine(QPointF(b.left() + 9 * u, m.y()), QPointF(b.right() - 9 * u, b.bottom() - 6.5 * u));
        break;
    case Glyph::Save: {
        const QRectF r(b.left() + 4 * u, b.top() + 4 * u, 16 * u, 16 * u);
        p.drawRoundedRect(r, 2 * u, 2 * u);
        p.drawRect(QRectF(r.left() + 4 * u, r.top(), 8 * u, 5 * u));
        p.drawRect(QRectF(r.left() + 3 * u, r.bottom() - 7 * u, 10 * u, 7 * u));
        break;
    }
    case Glyph::Bpm: {
        QPainterPath path;
        path.moveTo(b.left() + 7 * u, b.bottom() - 3 * u);
        path.lineTo(m.x(), b.top() + 3 * u);
        path.lineTo(b.right() - 7 * u, b.bottom() - 3 * u);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(m.x(), b.bottom() - 7 * u), QPointF(b.right() - 6 * u, b.top() + 7 * u));
        break;
    }
    case Glyph::Volume: {
        QPainterPath path;
        path.moveTo(b.left() + 3 * u, m.y() - 3 * u);
        path.lineTo(b.left() + 7 * u, m.y() - 3 * u);
        path.lineTo(b.left() + 12 * u, m.y() - 7 * u);
        path.lineTo(b.left() + 12 * u, m.y() + 7 * u);
        path.lineTo(b.left() + 7 * u, m.y() + 3 * u);
        path.lineTo(b.left() + 3 * u, m.y() + 3 * u);
        path.closeSubpath();
        p.drawPath(path);
        // QPainter counts angles in sixteenths of a degree from three o'clock. Starting at -50 and
        // sweeping 100 degrees centres each arc on the horizontal.
        p.drawArc(QRectF(m.x() - 4 * u, m.y() - 5 * u, 10 * u, 10 * u), -50 * 16, 100 * 16);
        p.drawArc(QRectF(m.x() - 6 * u, m.y() - 8 * u, 16 * u, 16 * u), -50 * 16, 100 * 16);
        break;
    }
    }
    p.restore();
}

void EditToolImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF2B2C2E));
    p.drawRoundedRect(rect(), 2, 2);
    drawGlyph(p, m_glyph, QRectF(rect()).adjusted(4, 4, -4, -4), glyphColour());
}

// Fires on release, and only with the pointer still over the button, so a press can be called off
// by dragging away.
void EditToolImageButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_enabled && rect().contains(e->position().toPoint()) && m_handler)
        m_handler();
}

// ---- Seams and templates

EditToolBarSeams& EditToolBarSeams::instance()
{
    // One set of hooks for every bar in the process. The bar looks a hook up at the moment it is
    // needed, so it may be set after the bar is built; an empty hook means the bar opens its own
    // dialog.
    static EditToolBarSeams seams;
    return seams;
}

// The first field is the id that chooseTemplate hands to the control, so the numbers count, not
// just the order. The titles are keys for vnTr and are translated in menu().
QList<ChainTemplates::Factory> ChainTemplates::factory()
{
    return {{0, "Parallel", "assets/image/effect_edit_icon/icon_template_parallel.png"},
            {1, "Split->Mix", "assets/image/effect_edit_icon/icon_template_split to mix.png"},
            {2, "A/B->Y", "assets/image/effect_edit_icon/icon_template_ab to y.png"},
            {3, "Y->A/B", "assets/image/effect_edit_icon/icon_template_y to ab.png"},
            {4, "Serial", "assets/image/effect_edit_icon/icon_template_serial.png"}};
}

// A name made of blanks counts as empty too; any other name comes back as it is, untrimmed.
QString ChainTemplates::userTitle(const QString& name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Empty") : name;
}

// Prefers the right side of the row and falls back to the left. QRect::right() is the last column
// inside, hence the + 1. A row at 600, 170 wide, with a menu of 170 ends at 940: in a window of
// 1000 the menu starts at 770, in one of 900 it goes to 430.
QPoint ChainTemplates::submenuAt(const QRect& row, int windowWidth, int menuWidth)
{
    if (row.right() + 1 + menuWidth <= windowWidth)
        return {row.right() + 1, row.top()};
    // Near the left edge the position stops at 0, where the menu may cover part of its row rather
    // than start outside the window.
    return {std::max(0, row.left() - menuWidth), row.top()};
}

namespace {

// Used both for measuring and for painting rows and entries. With different fonts in the two
// places the computed widths would no longer fit the text. The floor of 1 is there because
// setPixelSize needs a value above zero.
QFont templateMenuFont()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    return f;
}

}  // namespace

// The widest title decides, with kWidth as the lower limit, which is also the result for an empty
// list.
int ChainTemplates::groupsWidth(const QList<Group>& groups)
{
    int w = ContextMenuPlacement::kWidth;
    for (const Group& g : groups)
        w = std::max(w, TemplateGroupRow::widthFor(g.title));
    return w;
}

int ChainTemplates::entriesWidth(const QList<Entry>& entries)
{
    int w = ContextMenuPlacement::kWidth;
    const QFontMetrics fm(templateMenuFont());
    for (const Entry& e : entries) {
        // A plain entry draws its text from 16 and keeps 12 free on the right.
        const int need = e.picture.isEmpty() ? 16 + fm.horizontalAdvance(e.text) + 12 + 1
                                             : TemplatePictureEntry::widthFor(e.text);
        w = std::max(w, need);
    }
    return w;
}

// The position in the returned list is the group number used by openTemplateGroup and in the rows'
// object names: 0 for the factory templates, 1 for the user's.
QList<ChainTemplates::Group> ChainTemplates::menu(const QStringList& userNames)
{
    Group factoryGroup{vnTr(QStringLiteral("Factory Template")), {}};
    for (const auto& t : factory())
        factoryGroup.entries.append({vnTr(QString::fromLatin1(t.title)), t.mode, QString::fromLatin1(t.picture)});
    Group userGroup{vnTr(QStringLiteral("User Template")), {}};
    // Blank names keep their entry, so i stays the index into userNames and the third name has the
    // id kUserBase + 2 whatever the others hold. Equal names stay apart by id as well.
    for (int i = 0; i < userNames.size(); ++i)
        userGroup.entries.append({userTitle(userNames.at(i)), kUserBase + i, QString()});
    return {factoryGroup, userGroup};
}

// ---- Template entry with its picture

TemplatePictureEntry::TemplatePictureEntry(const QString& text, const QString& picture, std::function<void()> action,
                                           ContextMenu& menu)
    : ContextMenuEntry(text, std::move(action), menu)
    , m_picture(picture)
{
    setFixedHeight(ChainTemplates::kEntryHeight);
}

QRect TemplatePictureEntry::pictureRect() const
{
    return QRect(kPictureLeft, (height() - kPictureSize) / 2, kPictureSize, kPictureSize);
}

QSize TemplatePictureEntry::sizeHint() const
{
    return {std::max(ContextMenuPlacement::kWidth, widthFor(text())), ChainTemplates::kEntryHeight};
}

// Counterpart of textRect: an entry of exactly this width leaves the text its own advance plus one
// pixel, so paintEvent has no reason to elide it. Change the margins in both together.
int TemplatePictureEntry::widthFor(const QString& text)
{
    return kPictureLeft + kPictureSize + kPictureGap + QFontMetrics(templateMenuFont()).horizontalAdvance(text)
           + kTextRight + 1;
}

QRect TemplatePictureEntry::textRect(int width, int height)
{
    return QRect(0, 0, width, height).adjusted(kPictureLeft + kPictureSize + kPictureGap, 0, -kTextRight, 0);
}

void TemplatePictureEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_hover)
        p.fillRect(rect(), QColor::fromRgba(0xFF2B2C2E));
    p.setRenderHint(QPainter::Antialiasing);
    AppImages::paint(p, m_picture, pictureRect());
    p.setFont(templateMenuFont());
    p.setPen(m_hover ? VNColors::app_main : QColor::fromRgba(0xFFCCCCCC));
    // Elided to the same rectangle it is drawn in, so a long name in a narrower entry ends in an
    // ellipsis instead of running past the edge.
    const QRect r = textRect(width(), height());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

void TemplatePictureEntry::enterEvent(QEnterEvent* e)
{
    m_hover = true;
    ContextMenuEntry::enterEvent(e);
}

void TemplatePictureEntry::leaveEvent(QEvent* e)
{
    m_hover = false;
    ContextMenuEntry::leaveEvent(e);
}

// ---- Template group row

TemplateGroupRow::TemplateGroupRow(const QString& text, std::function<void()> open, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_open(std::move(open))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
}

QSize TemplateGroupRow::sizeHint() const
{
    // Takes the larger of the two sums, so the hint is never below the width that groupsWidth
    // counted for this title.
    return {std::max(QFontMetrics(templateMenuFont()).horizontalAdvance(m_text) + 56, widthFor(m_text)), kHeight};
}

int TemplateGroupRow::widthFor(const QString& text)
{
    return kTextLeft + QFontMetrics(templateMenuFont()).horizontalAdvance(text) + kTextRight + 1;
}

QRect TemplateGroupRow::textRect(int width, int height)
{
    return QRect(0, 0, width, height).adjusted(kTextLeft, 0, -kTextRight, 0);
}

void TemplateGroupRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_hover ? QColor::fromRgba(0xFF333333) : QColor::fromRgba(0xFF1D1E1F));
    p.setFont(templateMenuFont());
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    // Not elided, unlike the picture entries: the row relies on groupsWidth having made the card
    // wide enough for its title.
    p.drawText(textRect(width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(width() - 16, height() / 2.0);
    p.drawPolyline(QPolygonF({c + QPointF(-3, -5), c + QPointF(2, 0), c + QPointF(-3, 5)}));
}

void TemplateGroupRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void TemplateGroupRow::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// Press and release are both accepted, which keeps them from travelling on to the menu that is the
// row's parent.
void TemplateGroupRow::mousePressEvent(QMouseEvent* e) { e->accept(); }

// The handler may be empty, because openTemplateMenu creates the row first and sets it afterwards.
void TemplateGroupRow::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_open)
        m_open();
}

// ---- Tool bar

namespace {
// A picture that does nothing when clicked, for the icons beside the sliders. It borrows the
// button's drawing, so both kinds follow the same grid.
class GlyphLabel : public QWidget {
public:
    GlyphLabel(EditToolImageButton::Glyph g, QWidget* parent)
        : QWidget(parent)
        , m_glyph(g)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        EditToolImageButton::drawGlyph(p, m_glyph, QRectF(rect()), QColor::fromRgba(0xFFCCCCCC));
    }

private:
    EditToolImageButton::Glyph m_glyph;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(2, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgba(0xFF1D1E1F)); }
};
} // namespace

EditToolBar::EditToolBar(VNModelPresetControl& control, PresetListSourceController* list, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    // The handlers below capture the bar as a plain pointer. That holds because the sliders and
    // buttons are its children and are destroyed with it.
    setObjectName(QStringLiteral("editToolBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    m_name = new PresetNameField(control, this);
    row->addWidget(m_name);
    // The list may be null: the stepping button then gets an empty target and hears nothing of
    // search changes.
    m_upDown = new UpDownButton(list ? list->stepTarget() : PresetStepTarget{}, this);
    if (list)
        connect(list, &PresetListSourceController::searchTextChanged, m_upDown, &UpDownButton::searchTextChanged);
    row->addWidget(m_upDown);
    row->addStretch(1);

    VnSliderApp::Settings tempo;
    tempo.min = 40;
    tempo.max = 300;
    tempo.value = 40;
    tempo.labelWidth = 45;
    row->addWidget(new GlyphLabel(EditToolImageButton::Glyph::Bpm, this));
    m_tempo = new VnSliderApp(tempo, [this](double v) {
        // The fraction is cut off, not rounded: 120.9 is sent as 120.
        const int bpm = int(v);
        m_control.setBpmWithInt(bpm);
    }, this);
    m_tempo->setObjectName(QStringLiteral("tempoSlider"));
    m_tempo->setFixedSize(170, 32);
    row->addWidget(m_tempo);
    row->addWidget(new Divider(this));

    VnSliderApp::Settings vol;
    vol.min = 0;
    vol.max = 100;
    vol.labelWidth = 60;
    row->addWidget(new GlyphLabel(EditToolImageButton::Glyph::Volume, this));
    // The slider runs from 0 to 100 while setVol is given a fraction: 75.4 is cut to 75 and sent
    // as 0.75.
    m_volume = new VnSliderApp(vol, [this](double v) { m_control.setVol(int(v) / 100.0); }, this);
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    m_volume->setFixedSize(170, 32);
    row->addWidget(m_volume);

    m_settings = new EditToolImageButton(EditToolImageButton::Glyph::Settings, [this] {
        if (auto& seam = EditToolBarSeams::instance().patchSettings)
            seam(this);
        else
            PatchSettingsDialog::open(this);
    }, this);
    m_template = new EditToolImageButton(EditToolImageButton::Glyph::Template, [this] { toggleTemplateMenu(); }, this);
    m_save = new EditToolImageButton(EditToolImageButton::Glyph::Save, [this] { openSaveMenu(); }, this);
    m_settings->setObjectName(QStringLiteral("patchSettingsButton"));
    m_template->setObjectName(QStringLiteral("templateButton"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    row->addWidget(m_settings);
    row->addWidget(m_template);
    row->addWidget(m_save);

    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        onNotice(static_cast<quint32>(e.address));
    });
    // These two come last because they use the name field, the sliders and the template button,
    // which have to exist by now.
    applyFontSize();
    refreshAll();
}

// Only the name field is given a font here; every other widget under the bar just gets a repaint.
void EditToolBar::applyFontSize()
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    m_name->setFont(f);
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

// Templates can be picked only with a preset loaded and scene 0 active. m_canEdit keeps that
// result for the button's colour and for the checks in toggleTemplateMenu and chooseTemplate.
// Without a preset the name field stays as it was, while the sliders go to 40 and 0.
void EditToolBar::refreshAll()
{
    const bool loaded = m_control.currentPreset != nullptr;
    if (loaded) {
        m_canEdit = m_control.scene == 0;
        m_name->showName(m_control.currentPreset->info.name);
    } else {
        m_canEdit = false;
    }
    m_template->setEnabledFlag(m_canEdit);
    // A slider being dragged keeps its own value until released.
    m_tempo->setValue(loaded ? m_control.getBpm() : 40);
    m_volume->setValue(loaded ? m_control.getVol() : 0);
}

void EditToolBar::onNotice(quint32 a)
{
    switch (a) {
    case MessageAddress::currentPresetIndex:
    case MessageAddress::currentScene:
    case MessageAddress::presetData:
        refreshAll();
        // Outside scene 0 no template can be applied, so an open menu goes away too. m_menu may
        // just as well be the save menu, which is then closed in the same way.
        if (a == MessageAddress::currentScene && m_control.scene != 0 && m_menu)
            m_menu->closeMenu();
        break;
    case MessageAddress::presetName:
        // A name notice can come while no preset is loaded; there is nothing to show then.
        if (m_control.currentPreset)
            m_name->showName(m_control.currentPreset->info.name);
        break;
    case MessageAddress::sceneVolume:
        m_volume->setValue(m_control.getVol());
        break;
    case MessageAddress::sceneTempo:
        m_tempo->setValue(m_control.getBpm());
        break;
    case MessageAddress::userTemplateNames:
        // The names asked for when the menu opened: an open template menu is
        // built again shortly after, with the unit's names.
        QTimer::singleShot(VNLinkTiming::ms(100), this, [this] {
            // Read when the timer fires, not when the notice arrived, so the comparison uses the
            // names held at that moment. The timer has the bar as its context and is dropped if
            // the bar is destroyed first.
            const QStringList names =
                m_control.currentPreset ? m_control.currentPreset->template_.userTemplateNames : QStringList();
            // With equal names the menu stays, along with a group opened in it. A rebuild stores
            // the new names in m_menuNames, so a repeated notice with the same list changes
            // nothing.
            if (m_menu && m_menu->isOpen() && m_menuIsTemplates && names != m_menuNames) {
                if (m_submenu)
                    m_submenu->closeMenu();
                m_menu->closeMenu();
                // Not toggleTemplateMenu, which also asks the control for the list once more.
                openTemplateMenu();
            }
        });
        break;
    default:
        break;
    }
}

// menuAnchor gives the lower left corner, so the height is taken off again: an anchor at (800, 40)
// under a button 32 high means a top left corner at (800, 8).
QRect EditToolBar::buttonRectInHost(const QWidget* button) const
{
    return QRect(menuAnchor(button) - QPoint(0, button->height()), button->size());
}

// Right edges line up and the menu grows to the left. A button at (900, 8) of 32 x 32 has right()
// 931 and bottom() 39; a menu 130 wide then starts at (802, 40) and also ends in column 931. It is
// never narrower than the button.
SaveMenuGeometry SaveMenuGeometry::under(const QRect& button, const QStringList& texts)
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    const QFontMetrics fm(f);
    int text = 0;
    for (const QString& t : texts)
        text = std::max(text, fm.horizontalAdvance(t));
    SaveMenuGeometry g;
    g.width = std::max(button.width(), kTextLeft + text + kTextRight);
    g.topLeft = QPoint(button.right() + 1 - g.width, button.bottom() + 1);
    return g;
}

// mapTo needs an ancestor of the widget as its target: the host's surface if there is one,
// otherwise the bar's own window. Positions compared with these must use the same surface.
QPoint EditToolBar::menuAnchor(const QWidget* under) const
{
    QPoint local(0, under->height());
    if (RouteHost* host = AppNavigator::host(); host && host->surface())
        return under->mapTo(host->surface(), local);
    return under->mapTo(window(), local);
}

void EditToolBar::toggleTemplateMenu()
{
    if (!m_canEdit)
        return;
    // A menu closed by a pick may still await its deletion: only an open one toggles.
    if (m_menu && m_menu->isOpen()) {
        m_menu->closeMenu();
        return;
    }
    // The menu does not wait for the answer: it opens with the names held now, and onNotice
    // replaces it if the unit reports others.
    if (m_control.currentPreset)
        m_control.getUserTemplateList();
    openTemplateMenu();
}

void EditToolBar::openTemplateMenu()
{
    QPointer<EditToolBar> self(this);
    // The card grows where a group's title needs more than 170 (large font sizes).
    ContextMenu::Card card;
    // The card is an argument of the call below, so its width has to be known before the menu
    // builds its rows.
    card.width = ChainTemplates::groupsWidth(ChainTemplates::menu(
        m_control.currentPreset ? m_control.currentPreset->template_.userTemplateNames : QStringList()));
    m_menu = ContextMenu::showContextMenu(menuAnchor(m_template), [self](ContextMenu& menu) {
        QList<QWidget*> views;
        if (!self)
            return views;
        // A snapshot of the names on show. openTemplateGroup builds its entries from it, so they
        // match this menu even if the preset's list changes meanwhile, and onNotice compares
        // against it.
        self->m_menuNames =
            self->m_control.currentPreset ? self->m_control.currentPreset->template_.userTemplateNames : QStringList();
        const auto groups = ChainTemplates::menu(self->m_menuNames);
        for (int g = 0; g < groups.size(); ++g) {
            auto* row = new TemplateGroupRow(groups[g].title, {}, &menu);
            // The group number in the name is how the barrier filter in openTemplateGroup
            // recognises the row of the group already open.
            row->setObjectName(QStringLiteral("templateGroup%1").arg(g));
            QPointer<TemplateGroupRow> r(row);
            // Set after construction because the handler needs a pointer to the row itself, to
            // place the submenu beside it. Both guarded pointers are checked, as bar and row can
            // go separately.
            row->setOpen([self, g, r] {
                if (self && r)
                    self->openTemplateGroup(g, r);
            });
            views.append(row);
        }
        return views;
    }, AppNavigator::host(), card);
    // Without a menu the flag stays false, so a later names notice does not try to rebuild one.
    m_menuIsTemplates = m_menu != nullptr;
}

namespace {
// Watches presses on a route's barrier (not on its content).
class BarrierPress : public QObject {
public:
    // Belongs to the route it watches, so it is destroyed along with it and m_route cannot dangle.
    // The code that creates it need not keep a pointer.
    BarrierPress(Route* route, std::function<bool(QPoint surfacePos)> onPress)
        : QObject(route)
        , m_route(route)
        , m_onPress(std::move(onPress))
    {
        route->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_route || event->type() != QEvent::MouseButtonPress)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // The route's own coordinates are turned into its parent's before the callback sees them.
        // A true result consumes the press, so the route itself never handles it; false lets it
        // through.
        return m_onPress(m_route->mapToParent(e->position().toPoint()));
    }

private:
    Route* m_route;
    std::function<bool(QPoint)> m_onPress;
};
} // namespace

// Closes the group opened before, if any, then shows the entries of this one beside its row. The
// old group is closed even when the checks that follow end the call.
void EditToolBar::openTemplateGroup(int group, QWidget* row)
{
    if (m_submenu)
        m_submenu->closeMenu();
    const auto groups = ChainTemplates::menu(m_menuNames);
    RouteHost* host = AppNavigator::host();
    if (group < 0 || group >= groups.size() || !host || !host->surface())
        return;
    const QRect rowRect(row->mapTo(host->surface(), QPoint(0, 0)), row->size());
    const QList<ChainTemplates::Entry> entries = groups[group].entries;
    ContextMenu::Card card;
    card.width = ChainTemplates::entriesWidth(entries);
    const QPoint at = ChainTemplates::submenuAt(rowRect, host->surface()->width(), card.width);
    QPointer<EditToolBar> self(this);
    // The entries are captured by value, because the local list is gone by the time the callback
    // may run.
    m_submenu = ContextMenu::showContextMenu(at, [self, entries](ContextMenu& menu) {
        QList<QWidget*> views;
        for (const auto& entry : entries) {
            const int id = entry.id;
            auto choose = [self, id] {
                if (!self)
                    return;
                // The outer menu is closed before the template is applied; picking an entry ends
                // the whole selection, not just the submenu.
                if (self->m_menu)
                    self->m_menu->closeMenu();
                self->chooseTemplate(id);
            };
            // User templates come without a picture and use the plain entry. The fixed height
            // keeps both kinds of entry equally tall.
            if (entry.picture.isEmpty()) {
                auto* plain = new ContextMenuEntry(entry.text, choose, menu);
                plain->setFixedHeight(ChainTemplates::kEntryHeight);
                views.append(plain);
            } else {
                views.append(new TemplatePictureEntry(entry.text, entry.picture, choose, menu));
            }
        }
        return views;
    }, host, card);
    // The open group's entries lie on a route whose barrier covers the menu: a
    // press there on the other group's row opens that group at once, rather
    // than only closing this one and waiting for a second click.
    if (m_submenu && m_submenu->route() && m_menu && m_menu->isOpen()) {
        // Remembers the menu this submenu belongs to. m_menu may point to another one later, and
        // the filter must not look for rows in that.
        QPointer<ContextMenu> menu = m_menu;
        new BarrierPress(m_submenu->route(), [self, menu, group](QPoint surfacePos) {
            if (!self || !menu || !menu->isOpen())
                return false;
            RouteHost* h = AppNavigator::host();
            if (!h || !h->surface())
                return false;
            for (TemplateGroupRow* other : menu->findChildren<TemplateGroupRow*>()) {
                // Rows are mapped to the surface because the press position arrives in those
                // coordinates too.
                const QRect r(other->mapTo(h->surface(), QPoint(0, 0)), other->size());
                if (!other->isVisible() || !r.contains(surfacePos))
                    continue;
                if (other->objectName() == QStringLiteral("templateGroup%1").arg(group))
                    return false;  // its own row: the press just closes the group
                QPointer<TemplateGroupRow> target(other);
                // After the press has been delivered: the row's route goes now.
                QTimer::singleShot(0, self, [self, target] {
                    if (self && target)
                        target->open();
                });
                // Consumed here, so the route does not act on the same press. The row's open()
                // then runs openTemplateGroup, which closes the current group itself: with group 0
                // open, a press on templateGroup1 switches straight to group 1.
                return true;
            }
            return false;
        });
    }
}

// The id is a factory mode, 0 to 4, or kUserBase plus the index of a user template. The editing
// right is checked again because scene or preset may have changed since the menu opened.
void EditToolBar::chooseTemplate(int id)
{
    if (!m_canEdit || id < 0)
        return;
    m_control.setEffectData(id);
}

void EditToolBar::openSaveMenu()
{
    if (m_menu)
        m_menu->closeMenu();
    // m_menu is about to hold the save menu. With the flag still set, a late names notice would
    // take it for the template menu and replace it.
    m_menuIsTemplates = false;
    const QStringList texts = {vnTr(QStringLiteral("Save Patch")), vnTr(QStringLiteral("Save Template"))};
    // A black menu hanging from the button: its top on the button's lower edge,
    // its right edge on the button's, as wide as its entries need.
    const SaveMenuGeometry g = SaveMenuGeometry::under(buttonRectInHost(m_save), texts);
    ContextMenu::Card card;
    // Measured from the very texts the entries are given below, so translated labels fit too.
    card.width = g.width;
    card.colour = Qt::black;
    QPointer<EditToolBar> self(this);
    m_menu = ContextMenu::showContextMenu(g.topLeft, [self, texts](ContextMenu& menu) {
        QList<QWidget*> views;
        views.append(new ContextMenuEntry(texts.at(0), [self] { if (self) self->savePatch(); }, menu));
        views.append(new ContextMenuEntry(texts.at(1), [self] {
            if (self)
                self->saveTemplate();
        }, menu));
        return views;
    }, AppNavigator::host(), card);
}

// Only asks for place and name; the saving is done in savePatchAt, which both the hook and the
// window reach through onSave.
void EditToolBar::savePatch()
{
    if (!m_control.currentPreset)
        return;
    // Save As offers the location the preset was loaded from, not one the
    // list may have asked for ahead of the unit.
    const int index = qMax(0, m_control.loadedPresetIndex());
    const QString name = m_control.currentPreset->info.name;
    QPointer<EditToolBar> self(this);
    auto onSave = [self](int position, const QString& chosen) {
        if (self)
            self->savePatchAt(position, chosen);
    };
    if (auto& seam = EditToolBarSeams::instance().savePatch) {
        seam(this, name, index, onSave);
        return;
    }
    // The window may be null, and one that fails to show is deleted here since nothing else would
    // be done with it.
    if (VNPresetSaveWindow* w = VNAlertWidget::getInstance().getPresetSaveWindow(
            this, QStringLiteral("Save As"), name, index, onSave);
        w && !w->present(this))
        delete w;
}

void EditToolBar::saveTemplate()
{
    if (auto& seam = EditToolBarSeams::instance().saveTemplate) {
        seam(this);
        return;
    }
    QPointer<EditToolBar> self(this);
    // The callback has to dismiss a dialog whose pointer is known only once open() has returned.
    // Both sides share this cell: it is filled after the call, and the QPointer inside turns null
    // if the dialog is destroyed.
    auto nameDialog = std::make_shared<QPointer<SaveTemplateDialog>>();
    *nameDialog = SaveTemplateDialog::open(this, [self, nameDialog](const QString& name) {
        // An empty name returns before the dismissal, so the dialog is not closed from here.
        if (name.isEmpty() || !self)
            return;
        if (*nameDialog)
            (*nameDialog)->dismiss();
        // Second step, choosing the place, taken only after the name dialog has been told to go.
        SaveTemplateLocatoinDialog::open(self, name);
    });
}

// Valid places run from 0 to kPresetCount - 1. A bad place or name shows the error toast and
// leaves control and list untouched.
void EditToolBar::savePatchAt(int position, const QString& name)
{
    if (position < 0 || position >= VNModelPresetControl::kPresetCount || !PresetNameValidator::acceptable(name)) {
        Toast::showToast(vnTr(QStringLiteral("Rename Error")), ToastMessageType::error);
        return;
    }
    m_control.savePreset(position, name);
    // The local list can be shorter than kPresetCount; a place beyond its end is saved but has no
    // row to rename. The name is set before the event below, so its listeners already find the new
    // one.
    if (position < m_control.presetList.size())
        m_control.presetList[position].name = name;
    GlobalEventBus::instance().fire("SavePatchRefresh");
    VNModelPresetControl* control = &m_control;
    // The timer hangs on the control and captures no bar, so the switch to the saved place still
    // happens if the bar is closed within the delay.
    QTimer::singleShot(VNLinkTiming::ms(100), control, [control, position] { control->changeCurretIndex(position); });
}
