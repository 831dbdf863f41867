#pragma once

#include "Views/Editor/ir/IrPickRules.h"
#include "dialog/DialogFrame.h"
#include "vn_components_package/AnimationTimeline.h"
#include "vn_components_package/MotionLook.h"

#include <QList>

class List_checkBox;
class QAbstractButton;
class QLabel;
class QScrollArea;
class ImageButton;

// The IR dialog: one check row per user IR slot, the count of chosen slots
// against picked files, "All Select", "Cancel" and "Import". It keeps no state of
// its own beyond the marks; the flow around it acts on its intents.
class IrManageView : public DialogFrame {
    Q_OBJECT
public:
    IrManageView(const QStringList& slotNames, int files, QWidget* parent = nullptr);

    const IrPickRules::Selection& selection() const { return m_sel; }
    List_checkBox* row(int i) const { return m_rows.value(i); }
    List_checkBox* allSelectBox() const { return m_all; }
    QAbstractButton* importButton() const;
    QAbstractButton* cancelButton() const;
    QLabel* countLabel() const { return m_count; }
    QScrollArea* listArea() const { return m_area; }

    // Growing into view when shown: 300 ms, from nothing at its centre to its
    // full size. The dialog takes clicks throughout; only its picture grows.
    static AnimationSpec growSpec();
    static MotionLook growLook(double v);
    void growIn();
    AnimationTimeline* growing() const { return m_grow; }
    bool isSettled() const { return !m_grow || !m_grow->isRunning(); }

    // The user's intents (rows and buttons call these; tests may too).
    void toggleRow(int i);
    void toggleAll();

Q_SIGNALS:
    void cancelRequested();
    void importRequested(const QList<int>& destinations);

private:
    void refresh();

    IrPickRules::Selection m_sel;
    QList<List_checkBox*> m_rows;
    List_checkBox* m_all = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_area = nullptr;
    ImageButton* m_import = nullptr;
    ImageButton* m_cancel = nullptr;
    AnimationTimeline* m_grow = nullptr;
};
