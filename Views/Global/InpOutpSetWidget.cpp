/*
 * Hands the base page its name, traffic and row builder, nothing more.
 */
#include "Views/Global/InpOutpSetWidget.h"

InpOutpSetWidget::InpOutpSetWidget(QWidget* parent)
    : SettingsRowsPage(QStringLiteral("InpOutpSetWidget"), SettingsPageLogic::inputOutputTraffic(), &SettingsPageLogic::inputOutputRows, parent)
{
}
