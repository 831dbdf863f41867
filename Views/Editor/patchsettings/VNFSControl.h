#pragma once

#include "vn_components_package/AnimationTimeline.h"

#include <QList>
#include <QRect>

#include "Views/Editor/patchsettings/PatchSettingsRules.h"
#include "Views/Editor/patchsettings/PatchSettingsTab.h"

class TargetListWidget;
class FsSlotPanel;
class VNModelPresetControl;

// Where the slot box, its cells and the function buttons sit in the footswitch
// tab's right panel of the given width; painting and hit-testing both use it.
struct FsPanelGeometry {
    static constexpr int kCellHeight = 30;
    static constexpr int kGap = 8;
    static constexpr int kButtonHeight = 40;
    static constexpr int kButtonsPerRow = 5;
    static QRect slotBox(int width);
    static QRect boxTitle(int width);
    static QRect cell(int position, int width);
    static QRect button(int index, int width);
};

// The footswitch tab: one summary row per footswitch on the left; on the right
// the CTRL slot box of the selected footswitch and the variant's function buttons.
class VNFSControl : public PatchSettingsTab {
    Q_OBJECT
public:
    explicit VNFSControl(QWidget* parent = nullptr);

    struct Shown {
        int footswitch = 0;
        int code = -1;
        bool slotMode = false;
        bool hasCtrlRow = false;
        QList<int> ctrlRow;  // the selected footswitch's CTRL row (empty without one)
        QList<PatchSettingsRules::ChainSlot> chain;
        QList<PatchSettingsRules::FsFunction> functions;
    };
    const Shown& shown() const { return m_shown; }
    TargetListWidget* list() const { return m_list; }
    FsSlotPanel* panel() const { return m_panel; }

    // Whether the unit's answer to the request made at opening has arrived (or
    // given up on). Until then taps change nothing: the answer would overwrite them.
    bool listArrived() const { return m_listArrived; }
    static constexpr int kListWaitMs = 1500;

    // The user's intents (the panel and the list call these).
    void selectFootswitch(int k);
    void tapBox();
    void tapCell(int position);
    void tapFunction(int index);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool assign(int code);
    bool canEdit() const;

    VNModelPresetControl& m_control;
    Shown m_shown;
    bool m_listArrived = false;
    TargetListWidget* m_list = nullptr;
    FsSlotPanel* m_panel = nullptr;
};

// The right panel of the footswitch tab, painted from the tab's shown state.
class FsSlotPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;

    explicit FsSlotPanel(VNFSControl* tab);

    // Takes the tab's shown state: cells and buttons whose opacity changes fade
    // to it over kFadeMs.
    void refresh();
    // The opacity a cell or a function button is drawn with now.
    double cellOpacity(int position) const;
    double buttonOpacity(int index) const;
    // The fade: 300 ms, linear, restarted from the opacities shown when the state changes.
    static AnimationSpec fadeSpec();
    class AnimationTimeline* fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    enum class Hit { none, box, cell, button };
    Hit hitAt(const QPoint& p, int* index) const;

    static double at(const QList<double>& from, const QList<double>& to, int i, double progress);

    VNFSControl* m_tab;
    QList<double> m_cellFrom, m_cellTo, m_buttonFrom, m_buttonTo;
    class AnimationTimeline* m_fade = nullptr;
    Hit m_pressHit = Hit::none;
    int m_pressIndex = -1;
};
