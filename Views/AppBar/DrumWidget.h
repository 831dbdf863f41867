#pragma once

#include <QWidget>

class GlobalDataStruct;

// The drum panel at the right end of the app bar: the drum's play/stop button and the
// current pattern's name. Everything shown is read from the drum record at each
// repaint; it repaints on the accent colour event and on drum notices only.
class DrumWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrumWidget(QWidget* parent = nullptr);

    // What is shown now, from the drum record.
    QString labelText() const;
    QString playPicture() const;

    // Toggles the drum and writes the new play value (drumPlay, one byte). A write
    // the link refuses leaves the record as it was.
    void togglePlay();
    // Opens the drum pop-up (through VNAlertWidget).
    void openDrumAlert();

    // How often the panel has painted (tests count repaints).
    int paintCount() const { return m_paints; }
    // How often it was asked to rebuild.
    int rebuildCount() const { return m_rebuilds; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void rebuild();

    GlobalDataStruct& m_data;
    int m_paints = 0;
    int m_rebuilds = 0;
    enum class Press { none, play, label } m_press = Press::none;
};
