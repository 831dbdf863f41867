/*
 * Hands the controls traffic and row builder to the shared settings page, then starts a
 * single-shot timer whose timeout sends the display request through the preset link.
 */
#include "Views/Global/ControlWidget.h"

#include <QTimer>

#include "model/preset/PresetLink.h"
#include "usb_tools/VNLinkTiming.h"

ControlWidget::ControlWidget(QWidget* parent)
    : SettingsRowsPage(QStringLiteral("ControlWidget"), SettingsPageLogic::controlsTraffic(),
                       &SettingsPageLogic::controlRows, parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [] { PresetLink::request(SettingsPageLogic::displayTraffic().request); });
    m_timer->start(VNLinkTiming::ms(kDisplayRequestDelayMs));
}
