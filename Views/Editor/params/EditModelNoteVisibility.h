#pragma once

#include <QWidget>

#include "model/catalogue/VNModel.h"

class QLabel;
class QScrollArea;
class VNModelManagerCenter;
class VNModelPresetControl;

// The description of the selected slot's model beside the parameter view:
// 180 wide while open, a 48 square with only its toggle while closed. Whether it
// is open is kept in the preferences.
class EditModelNoteVisibility : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenWidth = 180;
    static constexpr int kClosedSize = 48;

    EditModelNoteVisibility(VNModelPresetControl& control, VNModelManagerCenter* catalogue, QWidget* parent = nullptr);

    bool expanded() const { return m_expanded; }
    void toggle();
    VNModelPtr model() const { return m_model; }
    // The text shown: the Chinese description in Chinese, else the English one.
    QString description() const;
    QRect toggleRect() const;
    // Takes the model of the selected slot and the user's font size again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:

    VNModelPresetControl& m_control;
    VNModelManagerCenter* m_catalogue;
    VNModelPtr m_model;
    bool m_expanded = true;
    QScrollArea* m_scroll;
    QLabel* m_text;
};
