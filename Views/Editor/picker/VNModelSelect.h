#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Views/Editor/picker/ModelBadge.h"
#include "model/catalogue/VNModel.h"
#include "model/catalogue/VNModelCategory.h"
#include "Widgets/popups/ContextMenu.h"


class DropdownSearch;
class EffectChainProvider;
class ScrollMotionPlayer;
class QScrollArea;
class VNModelManagerCenter;
class VNModelPresetControl;

// What the picker allows: models must fit the DSP time the unit reports for the
// slot, at most two slots hold IRs, and only scene 0 may change the chain.
struct PickerRules {
    static constexpr int kIrCategory = 7;

    static bool editable(const VNModelPresetControl& control);
    // Rule of a category row (-1: NONE).
    static bool canCategory(const VNModelPresetControl& control, const VNModelManagerCenter& catalogue, int index,
                            std::optional<double> slotTime);
    // Rule of a model.
    static bool canTimeSelect(const VNModelPresetControl& control, const VNModelManagerCenter& catalogue,
                              const VNModel* model, std::optional<double> slotTime);
    // The first model of the list that fits the time (the first one without a
    // time yet); -1 when none fits.
    static int firstFitting(const QList<VNModelPtr>& models, const VNModelManagerCenter& catalogue,
                            std::optional<double> slotTime);
    // The user IR index of the entry at `position` of the shown list: its ordinal
    // among the "User IR" entries; -1 when it is no user IR.
    static int userIrIndex(const QList<VNModelPtr>& shown, int position);
    static bool isUserIr(const VNModel* model);
    // The text of a model's row or cell: its own name, so an empty user IR slot
    // reads with its number ("User IR 3").
    static QString shownName(const VNModel& model);
};

// Geometry of the two columns.
struct PickerGeometry {
    static constexpr int kCategoryWidth = 160;
    static constexpr int kCategoryRow = 40;
    // A category row's icon, 34 wide, and the name after it.
    static constexpr int kCategoryIcon = 34;
    static constexpr int kCategoryIconLeft = 2;
    static constexpr int kCategoryNameGap = 8;
    // The filter drop-down's own picture at its end.
    static constexpr int kFilterIcon = 12;
    static QRectF categoryIconRect(const QRectF& row);
    static QRectF categoryNameRect(const QRectF& row);
    static constexpr int kListRow = 30;
    static constexpr int kCellW = 80;
    static constexpr int kCellH = 100;
    static constexpr int kCellGap = 10;
    // Room around a name in a list row: the row's inset and the text's own.
    static constexpr int kListTextLeft = 13;
    static constexpr int kListTextRight = 7;
    static constexpr int kScrollBar = 6;
    static int columns(int width);
    // The least width of the model area in the list view: the widest name
    // with its row's room and the scroll bar, so a long name is never cut.
    static int listMinimumWidth(const QFontMetrics& fm, const QStringList& names);
    // The font of the model names (follows the user's font size).
    static QFont nameFont(const QFont& base);
    static QRect cellRect(int index, int width, bool grid);
    // A name under its picture in the grid: one line when it fits the width;
    // else two, broken after the last whole word that fits the first (inside a
    // word that alone is too long), the second line elided in the middle, so
    // names that share their start ("1x12 ...") stay apart.
    static QStringList gridNameLines(const QFontMetrics& fm, const QString& name, int width);
    // The tile of a cell, the rectangle its selection corners are drawn on.
    static constexpr int kTileInsetX = 3;
    static constexpr int kTileInsetY = 2;
    static QRectF tileRect(const QRect& cell);
    // Room between the selection corners (a 2-wide stroke on the tile's edge)
    // and a name under its picture, at the sides and below.
    static constexpr int kNameInset = 4;
    // The width a grid name's lines take.
    static constexpr int gridNameWidth() { return kCellW - 2 * kTileInsetX - 2 * kNameInset; }
    // Side of the pictures in a grid cell when the names take `lines` lines.
    static int gridPictureSide(const QFontMetrics& fm, int lines);
    // Where line `line` of a grid name stands in its tile, under a picture of `side`.
    static QRectF gridNameLineRect(const QRectF& tile, int side, int line, int lineHeight);
    static int hitModel(QPoint at, int count, int width, bool grid);
};

// The model picker: categories, classify filter, models as grid or list.
class VNModelSelect : public QWidget {
    Q_OBJECT
public:
    explicit VNModelSelect(EffectChainProvider* provider, QWidget* parent = nullptr,
                           VNModelManagerCenter* catalogue = nullptr);

    // State
    int shownCategory() const { return m_category; }
    QString filter() const { return m_filter; }
    int chosenModel() const { return m_chosen; }
    int slot() const { return m_slot; }
    std::optional<double> slotTime() const { return m_slotTime; }
    bool grid() const { return m_grid; }
    QList<VNModelPtr> shownModels() const { return m_models; }
    VNModelCategoryList categories() const;

    // What a tap does (the widgets call these; tests too).
    void chooseCategoryRow(int row);
    void chooseModel(int position);
    void setFilter(const QString& classify);
    void switchView();
    void getModelSource();
    void requestSlotTime();
    // Scroll both columns to the shown category and the chosen model; waits for
    // the columns' first layout when they have none yet.
    void jumpToSelect();
    void animateToSelectLocation(int categoryPosition, int modelIndex);
    void jumpToTop();
    ScrollMotionPlayer* categoryScroller() const { return m_categoryScroller; }
    ScrollMotionPlayer* modelScroller() const { return m_modelScroller; }
    QScrollArea* categoryScrollArea() const { return m_categoryScroll; }
    // The user IR menu for the entry at `position`; null when it has none.
    ContextMenu* showRightClickMenu(QPoint windowPos, int position);
    void renameUserIr(int index, const QString& name);
    void deleteUserIr(int index);

    // The user's font size changed: names are measured again and redrawn.
    void fontSizeChanged();
    int rebuildCount() const { return m_rebuilds; }
    QScrollArea* modelColumn() const { return m_modelScroll; }

    QWidget* categoryColumn() const { return m_categoryView; }
    QWidget* modelArea() const { return m_modelView; }
    DropdownSearch* filterBox() const { return m_filterBox; }
    QRect categoryRowRect(int row) const;
    QRect modelRect(int position) const;

    // The unit's answer to a rename or delete must come within this time.
    static constexpr int kIrAnswerMs = 5000;
    // User IR n travels as id n + 30.
    static constexpr int kUserIrIdOffset = 30;
    // An operation result's answer to deleting the user IR with this id:
    // true done, false refused, nothing when it answers something else.
    static std::optional<bool> irDeleteResult(const std::vector<uint8_t>& payload, int id);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_rebuilds = 0;
    void sureAction(bool automatic);
    void rebuild();
    void fitModelColumn();
    void onIrAnswer(quint32 address, int status);
    void irAnswerTimedOut();

    EffectChainProvider* m_provider;
    VNModelPresetControl& m_control;
    VNModelManagerCenter* m_catalogue;
    int m_category = -1;
    QString m_filter = QStringLiteral("All");
    int m_chosen = -1;
    int m_slot = -1;
    std::optional<double> m_slotTime;
    bool m_grid = false;
    bool m_switched = false;
    QList<VNModelPtr> m_models;
    QHash<int, ModelBadge> m_badges;

    QScrollArea* m_categoryScroll = nullptr;
    QScrollArea* m_modelScroll = nullptr;
    QWidget* m_categoryView = nullptr;
    QWidget* m_modelView = nullptr;
    DropdownSearch* m_filterBox = nullptr;
    QWidget* m_viewButton = nullptr;
    QTimer m_timeRequest;
    ScrollMotionPlayer* m_categoryScroller = nullptr;
    ScrollMotionPlayer* m_modelScroller = nullptr;
    bool m_scrollPending = false;
    bool laidOut() const;
    void runPendingScroll();
    // Category position and model index of the current choice in the columns.
    std::pair<int, int> selectLocation() const;
    void scrollToLocation(int categoryPosition, int modelIndex);

    struct PendingIr {
        quint32 address = 0;
        int index = -1;
        QString name;
    };
    std::optional<PendingIr> m_pendingIr;
    QTimer m_irTimeout;

    friend class PickerCategoryView;
    friend class PickerModelView;
};
