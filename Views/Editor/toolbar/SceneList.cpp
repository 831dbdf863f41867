/*
 * Draws the preset's scenes as a column of entries and turns a left click into a scene change. One
 * geometry function serves painting, hit testing and the size hint, so the area drawn is the area
 * that reacts. The count and the shown scene are read from the control whenever they are needed;
 * only the hovered entry is kept here. Bus notices about the current scene, the preset data or the
 * preset index just ask for a repaint.
 */
#include "Views/Editor/toolbar/SceneList.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "model/DeviceLayout.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

int SceneListLogic::sceneCount(const VNModelPresetControl& control)
{
    int n = DeviceLayout::sceneCount();
    // With no current preset the device's count stands alone. A preset holding 4 patch volumes on
    // a device with 8 scenes gives 4.
    if (control.currentPreset)
        n = std::min<int>(n, control.currentPreset->scene.patchVol.size());
    return std::clamp(n, 0, 8);
}

QRect SceneListLogic::entryRect(int n)
{
    // Entries repeat every 40 pixels: entry 0 covers y 4 to 39, entry 1 starts at 44, both from x
    // 16.
    return QRect((kWidth - kEntryW) / 2, kTop + n * (kEntryH + kGap), kEntryW, kEntryH);
}

int SceneListLogic::hit(QPoint at, int count)
{
    for (int n = 0; n < count; ++n) {
        if (entryRect(n).contains(at))
            return n;
    }
    // The gaps belong to no entry: y 41 gives -1.
    return -1;
}

int SceneListLogic::shownScene(const VNModelPresetControl& control)
{
    const int s = control.scene;
    return s >= 0 && s < sceneCount(control) ? s : 0;
}

SceneList::SceneList(VNModelPresetControl& control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("sceneList"));
    setMouseTracking(true);
    setFixedWidth(SceneListLogic::kWidth);
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        const auto a = static_cast<quint32>(e.address);
        if (a == MessageAddress::currentScene || a == MessageAddress::presetData || a == MessageAddress::currentPresetIndex)
            update();
    });
}

QSize SceneList::sizeHint() const
{
    // An empty list keeps the height of one entry, 39 + 4 = 43; eight scenes give 319 + 4 = 323.
    return {SceneListLogic::kWidth, SceneListLogic::entryRect(std::max(count(), 1) - 1).bottom() + SceneListLogic::kTop};
}

void SceneList::tap(int scene)
{
    if (scene < 0 || scene >= count())
        return;
    m_control.changeScene(scene);
    update();
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(int32_t(MessageAddress::currentScene)));
}

void SceneList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    p.setFont(f);
    const int shown = SceneListLogic::shownScene(m_control);
    for (int n = 0; n < count(); ++n) {
        // The half-pixel inset centres the 1 wide border on whole pixels, which keeps its straight
        // edges sharp.
        const QRectF r = QRectF(SceneListLogic::entryRect(n)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor text = QColor::fromRgba(0xFFCCCCCC);
        if (n == shown) {
            QColor border = VNColors::app_main;
            border.setAlphaF(0.3);
            p.setPen(QPen(border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 4, 4);
            text = VNColors::app_main;
        } else if (n == m_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFF333333));
            p.drawRoundedRect(r, 4, 4);
        }
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, vnTr(QStringLiteral("Scene")) + QLatin1Char(' ') + QString::number(n + 1));
    }
}

void SceneList::mouseMoveEvent(QMouseEvent* e)
{
    const int h = SceneListLogic::hit(e->position().toPoint(), count());
    if (h != m_hovered) {
        m_hovered = h;
        update();
    }
}

void SceneList::leaveEvent(QEvent*)
{
    m_hovered = -1;
    update();
}

void SceneList::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the entries yields -1, which tap() ignores.
    if (e->button() == Qt::LeftButton)
        tap(SceneListLogic::hit(e->position().toPoint(), count()));
}
