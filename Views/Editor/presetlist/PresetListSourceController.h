#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "Views/Editor/presetlist/PresetListLogic.h"
#include "vn_components_package/ScrollMotion.h"
#include "model/preset/VNPresetListModel.h"

class QWidget;
class VNModelPresetControl;
struct PresetStepTarget;

// Where the "All Patch" list should scroll to bring a row fully into view.
struct PresetListScroll {
    static constexpr int kRowHeight = 30;
    static constexpr int kDurationMs = 500;
    static constexpr int kLastRow = 299;
    // The new offset, or nullopt when the row is already fully visible.
    static std::optional<int> target(int row, int offset, int viewHeight, int maximum);
    // The whole scroll: animated (500 ms, ease) unless `jump`; a jump to the last
    // row animates to the end of the range. Nothing when the row is in view or
    // the list has no height yet to see it in.
    static std::optional<ScrollMotion> motion(int row, bool jump, int offset, int viewHeight, int maximum,
                                              int durationMs = kDurationMs);
};

// The one view model behind every view of the preset list: search text, the list
// shown, the selected preset and the list's scroll position. Selecting a preset
// (with the unsaved-changes prompt) makes the unit switch to it.
class PresetListSourceController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPresetCount = 300;

    explicit PresetListSourceController(VNModelPresetControl& control, QObject* parent = nullptr);
    ~PresetListSourceController() override;

    // The instance shared by every view, made on first use. Every view that
    // "registers" a controller gets this one.
    static PresetListSourceController* registerShared(VNModelPresetControl& control);
    static PresetListSourceController* shared();
    static void resetSharedForTests();

    // Search text
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    // The list shown; defaults to the model's preset list, shared rather than copied.
    const QList<VNPresetListModel>& presets() const;
    void setPresets(const QList<VNPresetListModel>* list);
    QList<VNPresetListModel> filteredItems() const;

    int getListModelsIndexForFilteredItems(int position) const;
    int getFilteredItemsForListModelsIndex(int index) const;
    // The shown rows and the full-list position of each, for the current search.
    PresetRowMap rowMap() const;

    int selectedIndex() const { return m_selectedIndex; }
    bool updateDevice() const { return m_updateDevice; }
    bool jumpScroll() const { return m_jumpScroll; }
    bool canChangePreset() const { return m_canChangePreset; }
    void setCanChangePreset(bool on);

    void updateSelectedIndex(QWidget* context, int index, bool updateDevice = true);
    void changePresetAlert(QWidget* context, int index);
    int getDownOruPfilteredItemIndex(bool down) const;
    void updateSelectedIndexWithBool(bool down, bool updateDevice);
    void goToNext(QWidget* context);
    void goToPrevious(QWidget* context);
    void updateDeviceCurretIndex(int index);

    // The "All Patch" list's scroll bar; the watcher keeps the selection in view.
    void attachScrollController(QScrollBar* bar);
    QScrollBar* scrollController() const { return m_scroll; }
    // Brings a row into view. A list that has no height yet keeps the row and
    // scrolls to it once it is laid out (listLaidOut).
    void updateScrollOffset(QScrollBar* bar, int row);
    void listLaidOut(QScrollBar* bar);
    ScrollMotionPlayer* scroller() const { return m_scroller; }

    // The save prompt (VNAlertWidget::getSaveChangesAlert: only its OK and
    // Cancel answer it, a click beside it leaves it open). A seam, when set, is
    // asked to show it instead (tests); whoever shows it answers through
    // answerChangePresetAlert. With no window to open on it counts as cancelled.
    using AlertSeam = std::function<void(QWidget* context, int index)>;
    void setChangePresetAlertSeam(AlertSeam seam) { m_alertSeam = std::move(seam); }
    // ok: save the preset the unit has loaded, at the place it was loaded from
    // and under its own current name, then select `index` 500 ms later;
    // otherwise select at once.
    void answerChangePresetAlert(bool ok, int index);

    // What the tool bar's previous/next buttons need.
    PresetStepTarget stepTarget();

    // Delays, scaled down by tests.
    struct Delays {
        int afterSaveMs = 500;
        int rearmAfterDataMs = 200;
        int rearmWithoutDataMs = 2000;
        int scrollAnimationMs = 500;
    };
    void setDelays(Delays d) { m_delays = d; }
    const Delays& delays() const { return m_delays; }
    // The wait after which the stepping buttons come back, while one runs; 0 otherwise.
    int rearmWaitMs() const { return m_rearm.isActive() ? m_rearm.interval() : 0; }

    // A presetData notice: the stepping buttons re-arm shortly after.
    void presetDataArrived();

Q_SIGNALS:
    void searchTextChanged(const QString& text);
    void selectedIndexChanged(int index);
    void canChangePresetChanged(bool on);

private:
    void setSelectedIndex(int index);
    void selectionWatcher(int index);
    void step(QWidget* context, int target, bool jump);

    VNModelPresetControl& m_control;
    const QList<VNPresetListModel>* m_presets = nullptr;
    QString m_searchText;
    int m_selectedIndex = 0;
    bool m_jumpScroll = false;
    bool m_updateDevice = true;
    bool m_canChangePreset = true;
    QPointer<QScrollBar> m_scroll;
    QPointer<ScrollMotionPlayer> m_scroller;
    int m_pendingScrollRow = -1;
    AlertSeam m_alertSeam;
    Delays m_delays;
    QTimer m_rearm;
    QTimer m_afterSave;
    int m_pendingAfterSave = -1;
    quint64 m_busSubscription = 0;
};
