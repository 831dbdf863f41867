#pragma once

#include "Views/Global/SettingsRowsPage.h"

// The "Device Display" settings page.
class DeviceDisplayWidget : public SettingsRowsPage {
    Q_OBJECT
public:
    explicit DeviceDisplayWidget(QWidget* parent = nullptr);
};
