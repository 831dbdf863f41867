#pragma once

#include "Views/Editor/ir/IrPickRules.h"
#include "dialog/DialogFrame.h"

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
};
