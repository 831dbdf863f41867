#pragma once

#include "Views/Global/SettingsRowsPage.h"

// The "USB Audio" settings page.
class UsbAudioWidget : public SettingsRowsPage {
    Q_OBJECT
public:
    explicit UsbAudioWidget(QWidget* parent = nullptr);
};
