#pragma once

#include <QWidget>

#include "Views/Connection/ConnectPageController.h"

class QAbstractButton;
class QLabel;
class UpdateProgressBar;

// The view of a unit waiting in its update loader: the model's two pictures, the
// progress of a running transfer or an honest wait for the unit, the outcome of
// the last transfer, and the "Firmware Update" button.
class UpdateFirmwareView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateFirmwareView(const QString& deviceName, QWidget* parent = nullptr);

    static QString getCollectImagePath1(const QString& deviceName);
    static QString getCollectImagePath2(const QString& deviceName);

    void setProgress(double progress);
    void setFirmwarePathWaiting(bool waiting);
    void setTransferPhase(ConnectPageController::TransferPhase phase);

    bool buttonShown() const;
    bool progressShown() const;
    QAbstractButton* updateButton() const { return m_button; }
    // The line under the bar: waiting, failure with what to do, or done; "" when hidden.
    QString noteText() const;

Q_SIGNALS:
    void firmwareUpdateRequested();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void refresh();

    double m_progress = 0;
    bool m_pathWaiting = false;
    ConnectPageController::TransferPhase m_phase = ConnectPageController::TransferPhase::Idle;
    QLabel* m_updating;
    QLabel* m_note;
    UpdateProgressBar* m_bar;
    QAbstractButton* m_button;
};
