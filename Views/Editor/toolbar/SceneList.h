#pragma once

#include <QRect>
#include <QWidget>

class VNModelPresetControl;

// Geometry of the scene column: entries of 68 by 36, centred in 100 wide.
struct SceneListLogic {
    static constexpr int kWidth = 100;
    static constexpr int kEntryW = 68;
    static constexpr int kEntryH = 36;
    static constexpr int kGap = 4;
    static constexpr int kTop = 4;

    // Scenes drawn: the unit's count, capped by the preset's capacity.
    static int sceneCount(const VNModelPresetControl& control);
    static QRect entryRect(int n);
    // The entry under a point, -1 for none (or one beyond `count`).
    static int hit(QPoint at, int count);
    // The scene shown: the controller's, 0 when outside the drawn ones.
    static int shownScene(const VNModelPresetControl& control);
};

// The preset's scenes, one entry each; a tap switches the unit's scene.
class SceneList : public QWidget {
    Q_OBJECT
public:
    explicit SceneList(VNModelPresetControl& control, QWidget* parent = nullptr);

    int hovered() const { return m_hovered; }
    int count() const { return SceneListLogic::sceneCount(m_control); }
    // Taps outside 0..count-1 are ignored.
    void tap(int scene);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    VNModelPresetControl& m_control;
    int m_hovered = -1;
};
