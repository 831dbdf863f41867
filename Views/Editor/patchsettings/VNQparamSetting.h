#pragma once

#include <QList>

#include "Views/Editor/patchsettings/PatchSettingsRules.h"
#include "Views/Editor/patchsettings/PatchSettingsTab.h"

class PatchRowList;
class QLabel;
class QScrollArea;
class TargetListWidget;
class VNModelPresetControl;

// The quick-access tab: "Para 1" to "Para 3" on the left, the target list of
// the selected one in the middle and the parameters of its target on the right.
// Building it reads the preset and changes nothing in it.
class VNQparamSetting : public PatchSettingsTab {
    Q_OBJECT
public:
    explicit VNQparamSetting(QWidget* parent = nullptr);

    int selectedParameter() const { return m_parameter; }
    TargetListWidget* list() const { return m_list; }
    PatchRowList* targets() const { return m_targets; }
    PatchRowList* parameters() const { return m_params; }

    void selectParameter(int p);
    void tapTarget(int row);
    void tapParameter(int row);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    VNModelPresetControl& m_control;
    int m_parameter = 0;
    TargetListWidget* m_list = nullptr;
    QLabel* m_targetHeader = nullptr;
    QLabel* m_paramHeader = nullptr;
    PatchRowList* m_targets = nullptr;
    PatchRowList* m_params = nullptr;
    QScrollArea* m_targetArea = nullptr;
    QScrollArea* m_paramArea = nullptr;
};
