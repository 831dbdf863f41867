#pragma once

#include <QPointer>
#include <QWidget>

class EditModelNoteVisibility;
class EditToolBar;
class EditorReactions;
class EffectOperateParameterWidget;
class EffectChainProvider;
class EffectChainWidget;
class PresetListSourceController;
class SceneList;
class VNKnobView;
class VNModelSelect;
class VNPresetList;

// Main page 0: the preset list column, the tool bar with the scenes, meters and
// chain above, and the model picker with the parameter view below.
class QBoxLayout;
class QSpacerItem;

class VNEditorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListWidth = 258;
    static constexpr int kTopHeight = 260;
    static constexpr int kFrame = 3;
    static constexpr int kNodePanelGap = 12;

    // The scaled sizes for a window, from their design values at 1300 x 740:
    // the list's width, the top block's and the chain's heights, the level
    // meter places (6 x 200), the gaps of 15 beside the chain and the gap of 12
    // above the node panel.
    struct Sizes {
        int listWidth;
        int topHeight;
        int chainHeight;
        int meterWidth;
        int meterHeight;
        int chainGap;
        int nodePanelGap;
        // The 3-unit frames and the 2-unit dividers: their vertical strokes
        // follow the width, their horizontal ones the height.
        int frameX = 3;
        int frameY = 3;
        int lineX = 2;
        int lineY = 2;
        // The window's width factor, for the chain's widths.
        double widthFactor = 1;
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };
    static Sizes sizesFor(const QSize& window, int designChainHeight);

    explicit VNEditorPage(QWidget* parent = nullptr);
    ~VNEditorPage() override;

    // Null when the page has no chain provider above it.
    EffectChainWidget* chain() const { return m_chain; }
    EditToolBar* toolBar() const { return m_toolBar; }
    SceneList* sceneList() const { return m_scenes; }
    VNKnobView* knobView() const { return m_knobs; }
    VNModelSelect* picker() const { return m_picker; }
    EditModelNoteVisibility* note() const { return m_note; }
    QWidget* presetListPlace() const { return m_listPlace; }
    VNPresetList* presetList() const { return m_presetList; }
    QWidget* lowerBlock() const { return m_lower; }
    QWidget* topBlock() const { return m_top; }
    // The four empty level-meter places beside the chain.
    QList<QWidget*> meterPlaces() const { return m_meters; }
    // The node panel while a routing node is selected, else null.
    EffectOperateParameterWidget* nodePanel() const { return m_nodePanel; }
    PresetListSourceController* listController() const { return m_list; }

    // Closes menus and dialogs that close on an outside tap.
    static void cancelPopWindow();

    // The user's font size changed: every part takes the new sizes, in place
    // where it can (the parameter controls are made again).
    void rebuildForFontSize();
    int fontRebuildCount() const { return m_fontRebuilds; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void onNotice(quint32 address);
    void showNodePanelOrPicker();
    void hideNodePanel();

    void applyScaledSizes();
    QSize windowSize() const;
    int m_designChainHeight = 0;
    QList<QWidget*> m_meters;
    QList<QSpacerItem*> m_chainGaps;
    QBoxLayout* m_chainRow = nullptr;
    EffectChainProvider* m_provider = nullptr;
    QPointer<EditorReactions> m_reactions;
    EffectChainWidget* m_chain = nullptr;
    EditToolBar* m_toolBar = nullptr;
    SceneList* m_scenes = nullptr;
    VNKnobView* m_knobs = nullptr;
    VNModelSelect* m_picker = nullptr;
    EditModelNoteVisibility* m_note = nullptr;
    QWidget* m_listPlace = nullptr;
    VNPresetList* m_presetList = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_lower = nullptr;
    QWidget* m_pickerRow = nullptr;
    QWidget* m_nodePanelPlace = nullptr;
    EffectOperateParameterWidget* m_nodePanel = nullptr;
    bool m_hideQueued = false;
    PresetListSourceController* m_list = nullptr;
    int m_fontRebuilds = 0;
};
