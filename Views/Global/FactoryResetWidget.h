#pragma once

#include <QWidget>

class WaitDialog;

// Resets the unit's global settings, presets or all data, each after a
// confirmation, and waits behind a spinner for the unit's echo.
class FactoryResetWidget : public QWidget {
    Q_OBJECT
public:
    explicit FactoryResetWidget(QWidget* parent = nullptr);

    static QString getResetText(const QString& device);
    static QString getResetTipText(const QString& device);
    // The wait for the echo ends here at the latest (scaled with the link timing).
    static constexpr int kResetTimeoutMs = 30000;

    // What the buttons do after their confirmation (tests call it directly).
    void startReset(int kind);
    WaitDialog* waitDialog() const { return m_wait; }

private:
    QWidget* getTextButWidget(const QString& text, const QString& buttonText, int kind);
    WaitDialog* m_wait;
};
