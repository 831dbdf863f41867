/*
 * Paints the drum panel and handles its two click areas, play at the left and pattern name at the
 * right. The widget caches nothing it shows: the texts and the picture are derived from the shared
 * drum record during painting, so a change needs only a repaint request. Clicks either write a new
 * play value through the preset model or open the pattern pop-up, and both paths end in rebuild().
 */
#include "Views/AppBar/DrumWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "Views/AppBar/DrumPanelLogic.h"
#include "dialog/VNAlertWidget.h"
#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"

DrumWidget::DrumWidget(QWidget* parent)
    : QWidget(parent)
    , m_data(GlobalDataStruct::sharedInstance())
{
    setObjectName(QStringLiteral("DrumWidget"));
    setFixedSize(DrumPanelLogic::kWidth, DrumPanelLogic::kHeight);
    setCursor(Qt::PointingHandCursor);
    auto& bus = GlobalEventBus::instance();
    bus.on<VNAppMainColorEvent>(this, [this](const VNAppMainColorEvent&) { rebuild(); });
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        const int32_t a = e.address;
        if (a != MessageAddress::drumSettings && a != MessageAddress::drumPattern && a != MessageAddress::drumPlay)
            return;
        // A hidden panel can skip the notice, because the next paint reads the record afresh.
        if (isVisible())
            rebuild();
    });
}

QString DrumWidget::labelText() const { return DrumPanelLogic::label(m_data.drum.pattern); }

QString DrumWidget::playPicture() const { return DrumPanelLogic::playPicture(m_data.drum.play); }

QSize DrumWidget::sizeHint() const { return {DrumPanelLogic::kWidth, DrumPanelLogic::kHeight}; }

void DrumWidget::togglePlay()
{
    // Stored by the model with the write; kept as it was when nothing reached the unit.
    VNModelPresetControl::sharedInstance().writeDrumItem(MessageAddress::drumPlay,
                                                         DrumPanelLogic::nextPlay(m_data.drum.play));
    // Repaints whatever came of the write, since the picture follows the record and not the value
    // that was sent.
    rebuild();
}

void DrumWidget::openDrumAlert()
{
    // The callback may run after this panel has been destroyed; the guarded pointer is then null
    // and the call does nothing.
    QPointer<DrumWidget> self(this);
    VNAlertWidget::getInstance().showDrumAlert(this, DrumPanelLogic::shownNames(), [self](bool) {
        if (self)
            self->rebuild();
    });
}

void DrumWidget::rebuild()
{
    // Counts requests, not paints: update() only schedules, and Qt may merge several requests into
    // one paintEvent.
    ++m_rebuilds;
    update();
}

void DrumWidget::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The 2 px pen straddles the path, so the 1 px inset keeps the whole border inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    p.fillPath(box, QColor::fromRgba(0xFF181819));
    p.setPen(QPen(QColor::fromRgba(0xFF2B2C2E), 2));
    p.drawPath(box);
    // Smoothing is off for the divider alone, to keep its edges sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(DrumPanelLogic::kDividerX, 8, 2, height() - 16), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    AppImages::paint(p, playPicture(), DrumPanelLogic::playButtonRect(), VNColors::app_main);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(DrumPanelLogic::kLabelTextSize);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRect r = DrumPanelLogic::labelRect();
    // A name wider than the label area loses its middle, so its start and the closing "▽" stay
    // visible.
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(labelText(), Qt::ElideMiddle, r.width()));
}

void DrumWidget::mousePressEvent(QMouseEvent* e)
{
    // Cleared first, so that a press with another button or between the two areas leaves nothing
    // for the release to act on. The label area is widened by its margins from 52..141 to 42..149,
    // and only the divider's two columns belong to neither part.
    m_press = Press::none;
    if (e->button() == Qt::LeftButton) {
        const QPoint at = e->position().toPoint();
        if (DrumPanelLogic::playHitRect().contains(at))
            m_press = Press::play;
        else if (DrumPanelLogic::labelRect().adjusted(-10, 0, 8, 0).contains(at))
            m_press = Press::label;
    }
    e->accept();
}

void DrumWidget::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Taken and reset before the action runs. The release counts only over the part where the
    // press began, so dragging from one to the other does nothing.
    const Press pressed = m_press;
    m_press = Press::none;
    const QPoint at = e->position().toPoint();
    if (pressed == Press::play && DrumPanelLogic::playHitRect().contains(at))
        togglePlay();
    else if (pressed == Press::label && DrumPanelLogic::labelRect().adjusted(-10, 0, 8, 0).contains(at))
        openDrumAlert();
}
