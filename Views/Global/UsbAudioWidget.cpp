/*
 * Gives SettingsRowsPage the USB audio traffic and row builder, adding nothing else.
 */
#include "Views/Global/UsbAudioWidget.h"

UsbAudioWidget::UsbAudioWidget(QWidget* parent)
    : SettingsRowsPage(QStringLiteral("UsbAudioWidget"), SettingsPageLogic::usbAudioTraffic(), &SettingsPageLogic::usbAudioRows, parent)
{
}
