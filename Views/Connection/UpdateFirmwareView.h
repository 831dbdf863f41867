#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class UpdateProgressBar;

// The view of a unit waiting in its update loader: the model's two pictures, the
// progress of a running transfer, or the "Firmware Update" button.
class UpdateFirmwareView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateFirmwareView(const QString& deviceName, QWidget* parent = nullptr);

    static QString getCollectImagePath1(const QString& deviceName);
    static QString getCollectImagePath2(const QString& deviceName);

    void setProgress(double progress);
    void setFirmwarePathWaiting(bool waiting);

    bool buttonShown() const;
    bool progressShown() const;
    QAbstractButton* updateButton() const { return m_button; }

Q_SIGNALS:
    void firmwareUpdateRequested();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void refresh();

    double m_progress = 0;
    bool m_pathWaiting = false;
    QLabel* m_updating;
    UpdateProgressBar* m_bar;
    QAbstractButton* m_button;
};
