#pragma once

#include <QWidget>

#include "Views/Editor/params/ModelNoteMotion.h"
#include "model/catalogue/VNModel.h"

class AnimationTimeline;
class MotionEffect;
class QLabel;
class QScrollArea;
class VNModelManagerCenter;
class VNModelPresetControl;

// The description of the selected slot's model beside the parameter view:
// 180 wide while open, a 48 square with only its toggle while closed. Whether it
// is open is kept in the preferences; the change between the two plays
// ModelNoteMotion.
class EditModelNoteVisibility : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenWidth = ModelNoteMotion::kOpenWidth;
    static constexpr int kClosedSize = ModelNoteMotion::kClosedSize;

    EditModelNoteVisibility(VNModelPresetControl& control, VNModelManagerCenter* catalogue, QWidget* parent = nullptr);

    bool expanded() const { return m_expanded; }
    void toggle();
    VNModelPtr model() const { return m_model; }
    // The text shown: the Chinese description in Chinese, else the English one.
    QString description() const;
    QRect toggleRect() const;
    // Takes the model of the selected slot and the user's font size again.
    void refresh();

    AnimationTimeline* boxTimeline() const { return m_box; }
    AnimationTimeline* sectionTimeline() const { return m_sectionRun; }
    // Where the motion stands now.
    ModelNoteMotion::Frame frame() const;
    QWidget* section() const { return m_section; }
    QScrollArea* list() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int availableHeight() const;
    void applyFrame();

    VNModelPresetControl& m_control;
    VNModelManagerCenter* m_catalogue;
    VNModelPtr m_model;
    bool m_expanded = true;
    QWidget* m_section;
    QScrollArea* m_scroll;
    QWidget* m_picture;
    QLabel* m_text;
    AnimationTimeline* m_box;
    AnimationTimeline* m_sectionRun;
    MotionEffect* m_fade;
    bool m_applying = false;
};
