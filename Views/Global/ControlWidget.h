#pragma once

#include "Views/Global/SettingsRowsPage.h"

class QTimer;

// The "Controls" settings page. It asks for the controller settings at once and
// for the display settings (unit mode, bank select, auto cab) a moment later;
// that delayed request belongs to the page, so leaving first drops it.
class ControlWidget : public SettingsRowsPage {
    Q_OBJECT
public:
    explicit ControlWidget(QWidget* parent = nullptr);
    static constexpr int kDisplayRequestDelayMs = 500;
    QTimer* displayRequestTimer() const { return m_timer; }

private:
    QTimer* m_timer;
};
