/*
 * Adds only a constructor to SettingsRowsPage, which does the work.
 */
#pragma once

#include "Views/Global/SettingsRowsPage.h"

// The "Input/Output" settings page.
class InpOutpSetWidget : public SettingsRowsPage {
    Q_OBJECT
public:
    explicit InpOutpSetWidget(QWidget* parent = nullptr);
};
