#include "Views/Editor/params/EditModelNoteVisibility.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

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
#include "vn_components_package/AppImages.h"

EditModelNoteVisibility::EditModelNoteVisibility(VNModelPresetControl& control, VNModelManagerCenter* catalogue,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_catalogue(catalogue ? catalogue : VNModelManagerCenter::sharedInstance())
    , m_expanded(AppPreferences::instance().modelNoteVisibility())
{
    setObjectName(QStringLiteral("EditModelNoteVisibility"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
        "QScrollBar::handle:vertical{background:#404040;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"));
    m_text = new QLabel;
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setContentsMargins(8, 80, 8, 8);
    m_text->setStyleSheet(QStringLiteral("color:#9E9E9E;background:transparent;"));
    m_scroll->setWidget(m_text);

    auto& bus = GlobalEventBus::instance();
    bus.on<VNAlgorithmRefreshEvent>(this, [this](const VNAlgorithmRefreshEvent&) {
        refresh();
        m_scroll->verticalScrollBar()->setValue(0);
    });
    bus.on<VNloadJsonFinishEvent>(this, [this](const VNloadJsonFinishEvent&) { refresh(); });
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        const auto a = static_cast<quint32>(e.address);
        if (a == MessageAddress::presetData || a == MessageAddress::chainOrder || a == MessageAddress::slotModel)
            refresh();
    });
    refresh();
}

QString EditModelNoteVisibility::description() const
{
    if (!m_model)
        return {};
    return VNLocalizations::isChinese() ? m_model->descriptionCN : m_model->descriptionEN;
}

QRect EditModelNoteVisibility::toggleRect() const { return QRect(width() - 39, 9, 30, 30); }

void EditModelNoteVisibility::refresh()
{
    m_model.reset();
    if (m_control.currentPreset) {
        const int slot = m_control.getSlotID(m_control.selectModelIndex);
        if (slot >= 0)
            m_model = m_catalogue->getModel(m_control.getCategoryIDWithSlotID(slot), m_control.getAlgIDWithSlotID(slot));
    }
    if (m_expanded) {
        setMinimumSize(kOpenWidth, 0);
        setMaximumSize(kOpenWidth, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedSize(kClosedSize, kClosedSize);
    }
    m_scroll->setVisible(m_expanded && m_model);
    m_scroll->setGeometry(0, 44, width(), std::max(0, height() - 44));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(std::max(1, qRound(VNFonts::size14)));
    m_text->setFont(f);
    m_text->setText(description());
    update();
}

void EditModelNoteVisibility::toggle()
{
    m_expanded = !m_expanded;
    AppPreferences::instance().setModelNoteVisibility(m_expanded);
    refresh();
}

void EditModelNoteVisibility::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(0xFF050505));
    if (m_expanded)
        p.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(0xFF1D1E1F));
    // The toggle: an arrow out while closed, in while open.
    const QRectF t = toggleRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF2B2C2E));
    p.drawRoundedRect(t, 4, 4);
    p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = t.center();
    const double d = m_expanded ? 3 : -3;
    p.drawPolyline(QPolygonF({c + QPointF(-d, -6), c + QPointF(d, 0), c + QPointF(-d, 6)}));
    if (m_expanded && m_model) {
        const QRectF pic(width() / 2.0 - 40, 50, 80, 60);
        const QString picture = EffectPictures::shownModelPicture(*m_model);
        if (AppImages::exists(picture)) {
            const auto category = m_catalogue->getCategortWithModel(m_model);
            const ModelBadge badge =
                category ? ModelBadge::forCategory(category->models).value(m_model->code) : ModelBadge{};
            ModelBadge::paint(p, picture, badge, pic);
        } else {
            // No drawing at all: the module's name on a tile.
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
    }
}

void EditModelNoteVisibility::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && toggleRect().contains(e->position().toPoint()))
        toggle();
}

void EditModelNoteVisibility::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(0, 44, width(), std::max(0, height() - 44));
}
