#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Widgets/popups/ContextMenu.h"
#include "vn_components_package/RouteHost.h"

#include "Views/Editor/presetlist/PresetBatchTasks.h"
#include "Views/Editor/presetlist/PresetListDialogs.h"
#include "Views/Editor/presetlist/PresetListLogic.h"
#include "Views/Editor/presetlist/PresetRowsView.h"

class PresetListSourceController;
class ProgressState;
class QLineEdit;
class QStackedWidget;
class VNModelPresetControl;

// The preset ("patch") list at the left edge of the editor page: "All Patch",
// searchable and reordered by dragging, and "Style", the presets grouped by
// style. A click selects (the unit then switches), Ctrl and Shift build a
// multi-selection, the arrow keys step, and a right click on a name opens the
// row menu whose operations run here (VNPresetList_operations.cpp).
class VNPresetList : public QWidget {
    Q_OBJECT
public:
    enum Tab { AllPatch = 0, Style = 1 };

    VNPresetList(VNModelPresetControl& control, PresetListSourceController* list, QWidget* parent = nullptr);
    ~VNPresetList() override;

    // Delays, scaled down by tests.
    struct Delays {
        int clickRearmMs = 1000;
        int arrowPaceMs = 500;
        int sceneRearmMs = 200;
        int afterSaveMs = 500;
        int importStartMs = 400;
        int pasteRequestMs = 100;
        // A release followed this soon by a press of the same arrow is a key
        // repeat, however the platform flagged the two.
        int releaseGraceMs = 60;
    };
    void setDelays(Delays d) { m_delays = d; }
    void setDialogs(PresetListDialogs d) { m_dialogs = std::move(d); }
    PresetListDialogs& dialogs() { return m_dialogs; }

    // State the tests read.
    int tab() const { return m_tab; }
    void setTab(int tab);
    const QList<int>& selectedList() const { return m_selectedList; }
    bool clickReady() const { return m_clickReady; }
    bool arrowBusy() const { return m_arrowBusy; }
    // An arrow step or a click has not yet been answered by the unit.
    bool switchUnderWay() const { return m_arrowBusy || !m_clickReady; }
    QLineEdit* searchField() const { return m_search; }
    PresetRowsView* allView() const { return m_all; }
    PresetRowsView* styleView() const { return m_styleView; }
    PresetRowsView* shownView() const { return m_tab == AllPatch ? m_all : m_styleView; }
    const QList<PresetStyleGroup>& styleGroups() const { return m_groups; }
    bool groupExpanded(int g) const { return m_expanded.value(g); }
    // The turn of group g's arrow now (0 closed, 0.5 open), and its animation.
    double groupArrowTurns(int g) const;
    AnimationTimeline* groupArrow(int g) const { return m_arrows.value(g); }
    QRect tabRect(int tab) const;
    ProgressState* progress() const { return m_progress; }
    Route* progressRoute() const { return m_progressRoute.data(); }
    VNModelOperate* importTask() const { return m_importTask.data(); }
    VNModelOperate* deleteTask() const { return m_deleteTask.data(); }
    VNModelOperate* styleTask() const { return m_styleTask.data(); }
    VNModelExport* exportTask() const { return m_exportTask.data(); }
    ContextMenu* lastMenu() const { return m_menu.data(); }

    // The operations behind the row menu, on the row's own index.
    void renamePreset(int index);
    void copyPreset(int index);
    void pastePreset(int index);
    void deletePresets(const QList<int>& targets);
    void catePreset(const QList<int>& targets, int style);
    void importPresetPaths(int index);
    void importChosen(const QStringList& paths, int index);
    void startExport(const QList<int>& targets);
    // The targets of a menu opened on row `index`: the multi-selection, else the row.
    QList<int> targetsFor(int index) const;
    // 0 fine, -2 fine but uses user IRs, -1 not usable (a current-format file).
    static int checkFilePath(const QString& path);
    // The copied preset's current position, or -1 when Paste has nothing to copy.
    int pasteSource() const;

    static QString rowLabel(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void rebuild();
    void rebuildGroups();
    void refreshList();
    PresetLineLook lookOf(const PresetLine& line) const;
    void onRowClick(const PresetLine& line, Qt::KeyboardModifiers mods);
    void onDrop(int fromPosition, int gap);
    void setMovePreset(int to, int from);
    bool onKey(QKeyEvent* e, bool press);
    void arrowStep(bool down);
    void arrowReleased();
    void switchUnitTo(int index);
    void onNotice(quint32 address);
    void openMenu(const PresetLine& line, QPoint surfacePos);
    void openStyleMenu(const QList<int>& targets, QPoint surfacePos);
    void startPending(int ms, bool clearsWhenFired);
    bool currentChanged() const;
    void saveCurrent();
    void showProgress(const QString& title, const QString& text);
    void closeProgress();
    void askSorted(const QStringList& plain, const QStringList& ir, int index);
    void importFilePaths(const QStringList& paths, int index);
    void startImport(const QList<int>& locations, const QStringList& paths);
    void startExportSon(const QList<int>& targets);
    void afterTimeout();
    // Shows a running upload task on the progress dialog and ends it on a
    // timeout; true once the task has finished well.
    bool followTask(VNModelOperate* t);

    VNModelPresetControl& m_control;
    QPointer<PresetListSourceController> m_list;
    PresetListDialogs m_dialogs;
    Delays m_delays;

    int m_tab = AllPatch;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_pages = nullptr;
    PresetRowsView* m_all = nullptr;
    PresetRowsView* m_styleView = nullptr;
    QList<PresetStyleGroup> m_groups;
    QList<bool> m_expanded;
    QList<bool> m_groupSeen;
    QList<AnimationTimeline*> m_arrows;

    QList<int> m_selectedList;
    bool m_clickReady = true;
    bool m_arrowBusy = false;
    QTimer m_pending;
    bool m_pendingSet = false;
    bool m_pendingClears = false;
    QTimer m_sceneRearm;
    QTimer m_releaseGrace;
    int m_releasedKey = 0;

    QPointer<VNModelOperate> m_importTask;
    QPointer<VNModelOperate> m_deleteTask;
    QPointer<VNModelOperate> m_styleTask;
    QPointer<VNModelExport> m_exportTask;
    ProgressState* m_progress = nullptr;
    QPointer<Route> m_progressRoute;
    QPointer<Route> m_pickerRoute;
    QPointer<Route> m_loadingRoute;
    QPointer<ContextMenu> m_menu;
};
