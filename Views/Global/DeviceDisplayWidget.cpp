/*
 * Supplies the shared settings page with the display traffic and rows.
 */
#include "Views/Global/DeviceDisplayWidget.h"

DeviceDisplayWidget::DeviceDisplayWidget(QWidget* parent)
    : SettingsRowsPage(QStringLiteral("DeviceDisplayWidget"), SettingsPageLogic::displayTraffic(), &SettingsPageLogic::displayRows, parent)
{
}
