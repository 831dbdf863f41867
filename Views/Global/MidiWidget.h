#pragma once

#include "Views/Global/SettingsRowsPage.h"

// The "MIDI Settings" page.
class MidiWidget : public SettingsRowsPage {
    Q_OBJECT
public:
    explicit MidiWidget(QWidget* parent = nullptr);
};
