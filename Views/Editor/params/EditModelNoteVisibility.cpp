/*
 * Shows the picture and description of the selected slot's model in a side panel that opens and
 * closes by its toggle. Preset and catalogue events lead to refresh(), which looks the model up
 * again and ends in applyFrame(). Two timelines, one for the box and one for the section inside
 * it, also call applyFrame() at each step, and that is where sizes, geometry, visibility and
 * opacity are set. While the box moves, its size comes from the timeline; once open and at rest,
 * the parent's layout decides the height and the section follows it.
 */
#include "Views/Editor/params/EditModelNoteVisibility.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Views/Editor/picker/EffectPictures.h"
#include "Views/Editor/picker/ModelBadge.h"
#include "model/catalogue/VNModelCategory.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/MotionLook.h"

namespace {

// The model's picture, 80 by 60, at the head of the description; a tile with
// the module's name when there is no drawing.
class ModelPictureView : public QWidget {
public:
    explicit ModelPictureView(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(80, 60);
    }
    // Both parts are set together, so a repaint can't pair a new model with the badge of the old
    // one.
    void setModel(const VNModelPtr& model, const ModelBadge& badge)
    {
        m_model = model;
        m_badge = badge;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // No model leaves the area unpainted; the section is hidden then as well.
        if (!m_model)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pic(rect());
        const QString picture = EffectPictures::shownModelPicture(*m_model);
        // A missing drawing falls through to the tile, so the space is never blank for a known
        // model.
        if (AppImages::exists(picture)) {
            ModelBadge::paint(p, picture, m_badge, pic);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2B2C2E));
        p.drawRoundedRect(pic, 6, 6);
        p.setPen(QColor::fromRgba(0xFFCCCCCC));
        QFont f = font();
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.drawText(pic, Qt::AlignCenter, m_model->module.toUpper());
    }

private:
    VNModelPtr m_model;
    ModelBadge m_badge;
};

}  // namespace

// A null catalogue means the shared one. The order below matters: applyFrame() reads both
// timelines and touches the section, scroll area and fade, so all of them must exist before the
// first signal or refresh can reach it.
EditModelNoteVisibility::EditModelNoteVisibility(VNModelPresetControl& control, VNModelManagerCenter* catalogue,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_catalogue(catalogue ? catalogue : VNModelManagerCenter::sharedInstance())
    , m_expanded(AppPreferences::instance().modelNoteVisibility())
{
    setObjectName(QStringLiteral("EditModelNoteVisibility"));
    // The section below the toggle: clipped to its animated height, its body
    // sliding inside it.
    m_section = new QWidget(this);
    m_section->setObjectName(QStringLiteral("modelNoteSection"));
    m_fade = new MotionEffect(m_section);
    // The widget takes ownership of the effect; m_fade stays only as a way to set its look.
    m_section->setGraphicsEffect(m_fade);
    m_scroll = new QScrollArea(m_section);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A text to read, scrolled by wheel: no Tab stop that would show nothing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The body takes the viewport's width, which is what makes the text wrap instead of running
    // out to the side.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
        "QScrollBar::handle:vertical{background:#404040;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(10);
    m_picture = new ModelPictureView(body);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_text = new QLabel(body);
    m_text->setWordWrap(true);
    // Descriptions are data: angle brackets in them are shown as they are, not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setStyleSheet(QStringLiteral("color:#9E9E9E;background:transparent;"));
    column->addWidget(m_text);
    // Keeps the picture and a short text at the top when the panel is taller than both.
    column->addStretch(1);
    // Passes ownership of the body, created without a parent, to the scroll area.
    m_scroll->setWidget(body);

    m_box = new AnimationTimeline(ModelNoteMotion::boxSpec(), this);
    m_sectionRun = new AnimationTimeline(ModelNoteMotion::sectionSpec(), this);
    connect(m_box, &AnimationTimeline::changed, this, &EditModelNoteVisibility::applyFrame);
    connect(m_sectionRun, &AnimationTimeline::changed, this, &EditModelNoteVisibility::applyFrame);
    // The box starts at rest in the stored state, with no opening motion. The section starts at 0
    // even when open, so that it can come in at the end of the constructor.
    m_box->jumpTo(m_expanded ? 1 : 0);
    m_sectionRun->jumpTo(0);

    auto& bus = GlobalEventBus::instance();
    bus.on<VNAlgorithmRefreshEvent>(this, [this](const VNAlgorithmRefreshEvent&) {
        refresh();
        // After the new text is in, so another model is read from its beginning. The other events
        // leave the scroll position alone.
        m_scroll->verticalScrollBar()->setValue(0);
    });
    bus.on<VNloadJsonFinishEvent>(this, [this](const VNloadJsonFinishEvent&) { refresh(); });
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        // Only these notices lead to a new lookup; running it for each parameter message would be
        // wasted work.
        const auto a = static_cast<quint32>(e.address);
        if (a == MessageAddress::presetData || a == MessageAddress::chainOrder || a == MessageAddress::slotModel)
            refresh();
    });
    refresh();
    // Once, when set up: an open panel's section comes in.
    if (m_expanded)
        m_sectionRun->forward();
}

QString EditModelNoteVisibility::description() const
{
    // The model is null with no preset, no valid slot or no match in the catalogue, and the text
    // is then empty.
    if (!m_model)
        return {};
    return VNLocalizations::isChinese() ? m_model->descriptionCN : m_model->descriptionEN;
}

// Measured from the right edge, so the toggle travels with it as the box widens. At 48 wide it
// starts at 9 and leaves 9 on the right; at 180 wide it starts at 141.
QRect EditModelNoteVisibility::toggleRect() const { return QRect(width() - 39, 9, 30, 30); }

// The parent's height is used because the panel's own is being changed by the motion and can't
// serve as its target. Without a parent its own height has to do.
int EditModelNoteVisibility::availableHeight() const
{
    return parentWidget() ? parentWidget()->height() : height();
}

ModelNoteMotion::Frame EditModelNoteVisibility::frame() const
{
    ModelNoteMotion::Frame f = ModelNoteMotion::frameAt(m_box->value(), m_sectionRun->value(), availableHeight());
    // At rest the layout decides the open height; the section follows the real box.
    if (!m_box->isRunning()) {
        f.box = size();
        ModelNoteMotion::placeSection(f, m_sectionRun->value());
    }
    return f;
}

void EditModelNoteVisibility::refresh()
{
    // Cleared first, so each way out of the lookup below leaves no model rather than the previous
    // one.
    m_model.reset();
    if (m_control.currentPreset) {
        const int slot = m_control.getSlotID(m_control.selectModelIndex);
        // A negative slot means the selection has no slot behind it, and must not be used for the
        // lookups.
        if (slot >= 0)
            m_model = m_catalogue->getModel(m_control.getCategoryIDWithSlotID(slot), m_control.getAlgIDWithSlotID(slot));
    }
    ModelBadge badge;
    if (m_model) {
        const auto category = m_catalogue->getCategortWithModel(m_model);
        if (category)
            badge = ModelBadge::forCategory(category->models).value(m_model->code);
    }
    // The cast holds because the constructor only ever puts a ModelPictureView here; the header
    // knows it as a plain QWidget since the class is local to this file.
    static_cast<ModelPictureView*>(m_picture)->setModel(m_model, badge);
    QFont f(QString::fromLatin1(VNFonts::family()));
    // Qt wants a pixel size above zero, so a very small user size is raised to 1.
    f.setPixelSize(std::max(1, qRound(VNFonts::size14)));
    m_text->setFont(f);
    m_text->setText(description());
    // Needed even when nothing moves, as the section's visibility depends on whether there is a
    // model.
    applyFrame();
}

// Changing the size below can bring resizeEvent() back in here, so m_applying stops the nested
// call; the outer one goes on to place the section with the new size.
void EditModelNoteVisibility::applyFrame()
{
    if (m_applying)
        return;
    m_applying = true;
    if (m_box->isRunning()) {
        const ModelNoteMotion::Frame moving =
            ModelNoteMotion::frameAt(m_box->value(), m_sectionRun->value(), availableHeight());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedSize(moving.box);
    } else if (m_box->value() >= 1) {
        // setFixedSize() pins the minimum and maximum of both sides. The height has to be released
        // here, or the open panel would stay at the last size of the motion.
        setMinimumSize(kOpenWidth, 0);
        setMaximumSize(kOpenWidth, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedSize(kClosedSize, kClosedSize);
    }
    // Taken after the size is set, because at rest the frame is built from the real size.
    const ModelNoteMotion::Frame f = frame();
    m_section->setGeometry(f.section);
    m_scroll->setGeometry(f.sectionBody);
    m_section->setVisible(m_model && !f.section.isEmpty());
    MotionLook look;
    look.opacity = f.opacity;
    m_fade->setLook(look);
    m_applying = false;
    update();
}

// The choice is stored at once, not at the end of the motion, so it is kept even if the run is cut
// short.
void EditModelNoteVisibility::toggle()
{
    m_expanded = !m_expanded;
    AppPreferences::instance().setModelNoteVisibility(m_expanded);
    // From wherever a run still going has got to.
    m_box->runTo(m_expanded);
    m_sectionRun->runTo(m_expanded);
    refresh();
}

void EditModelNoteVisibility::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(0xFF050505));
    QColor edge = QColor::fromRgba(0xFF1D1E1F);
    edge.setAlphaF(float(frame().edgeAlpha));
    p.fillRect(QRect(0, 0, 1, height()), edge);
    // The toggle: an arrow out while closed, in while open.
    const QRectF t = toggleRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF2B2C2E));
    p.drawRoundedRect(t, 4, 4);
    p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = t.center();
    // The sign turns the arrow. Open, the tip lies 3 to the right of the centre and the ends 3 to
    // the left, so it points right; closed, it points left.
    const double d = m_expanded ? 3 : -3;
    p.drawPolyline(QPolygonF({c + QPointF(-d, -6), c + QPointF(d, 0), c + QPointF(-d, 6)}));
}

void EditModelNoteVisibility::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && toggleRect().contains(e->position().toPoint()))
        toggle();
}

void EditModelNoteVisibility::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A resize from the layout must move the section along; one caused by applyFrame() is already
    // being handled there.
    if (!m_applying)
        applyFrame();
}

void EditModelNoteVisibility::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The description is the one of the language now in use.
    if (e->type() == QEvent::LanguageChange)
        refresh();
}
