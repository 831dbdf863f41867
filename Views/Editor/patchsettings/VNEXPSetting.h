#pragma once

#include <QList>
#include <QPointer>

#include "Views/Editor/patchsettings/PatchSettingsRules.h"
#include "Views/Editor/patchsettings/PatchSettingsTab.h"
#include "Widgets/controls/VnSlider.h"
#include "vn_components_package/ScrollMotion.h"

class DropdownSearch;
class PatchRowList;
class QLabel;
class QScrollArea;
class TargetListWidget;
class VNModelPresetControl;

// One expression pedal's tab: "Target 1" to "Target 4" on the left, the target
// list, the parameters of the target and its range (Min, Max, curve). Building
// it reads the preset and changes nothing in it: a stored target that no row
// offers shows as "FS OFF" and stays until the user chooses another.
class VNEXPSetting : public PatchSettingsTab {
    Q_OBJECT
public:
    explicit VNEXPSetting(int pedalIndex, QWidget* parent = nullptr);

    int pedalIndex() const { return m_pedal; }
    int selectedTarget() const { return m_target; }
    TargetListWidget* list() const { return m_list; }
    PatchRowList* targets() const { return m_targets; }
    PatchRowList* parameters() const { return m_params; }
    VnSlider* minSlider() const { return m_min; }
    VnSlider* maxSlider() const { return m_max; }
    DropdownSearch* curve() const { return m_curve; }
    QScrollArea* targetArea() const { return m_targetArea; }
    // The first scroll to the stored target's row (row x 56, 300 ms, ease-in).
    static ScrollMotion firstScroll(int row);
    ScrollMotionPlayer* targetScroller() const { return m_scroller; }
    const PatchSettingsRules::ExpRangeView& range() const { return m_range; }

    void selectTarget(int k);
    void tapTarget(int row);
    void tapParameter(int row);
    void minChanged(double v);
    void maxChanged(double v);
    void curvePicked(int index);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildNewSliverViews();
    void layoutRange();
    void toSelectIndexPosition(int row);
    void runFirstScroll();
    bool sliderHeld() const;

    VNModelPresetControl& m_control;
    int m_pedal;
    int m_target = 0;
    bool m_firstScroll = true;
    int m_firstScrollRow = -1;  // waiting for the list's first layout
    ScrollMotionPlayer* m_scroller = nullptr;
    PatchSettingsRules::ExpRangeView m_range;
    TargetListWidget* m_list = nullptr;
    QLabel* m_targetHeader = nullptr;
    QLabel* m_paramHeader = nullptr;
    QLabel* m_rangeHeader = nullptr;
    PatchRowList* m_targets = nullptr;
    PatchRowList* m_params = nullptr;
    QScrollArea* m_targetArea = nullptr;
    QScrollArea* m_paramArea = nullptr;
    QWidget* m_rangePanel = nullptr;
    QPointer<VnSlider> m_min;
    QPointer<VnSlider> m_max;
    QWidget* m_minTile = nullptr;
    QWidget* m_maxTile = nullptr;
    DropdownSearch* m_curve = nullptr;
    QString m_rangeKey;  // what the sliders were built for
};
