#pragma once

#include <QList>
#include <functional>

#include "dialog/AlertLogic.h"
#include "dialog/VNAlert.h"

class List_checkBox;
class QAbstractButton;
class QScrollArea;

// The preset-import location picker: one check-box row per preset, pre-checked
// for the targets, at most as many checked as files. "Import" with equal counts
// calls onDone(checked rows, ascending); the picker stays open until its owner
// dismisses it (with its progress alert) when the import ends.
class VNImportLocationPicker : public VNAlert {
    Q_OBJECT
public:
    VNImportLocationPicker(const QList<int>& targets, int fileCount, std::function<void(const QList<int>&)> onDone,
                           QWidget* parent = nullptr);

    const ImportPickerModel& model() const { return m_model; }
    QString countText() const;
    List_checkBox* row(int i) const { return m_rows.value(i); }
    List_checkBox* allSelectBox() const { return m_all; }
    QAbstractButton* importButton() const { return m_import; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QScrollArea* list() const { return m_list; }

    // The user's intents (the rows and buttons call these).
    void toggleRow(int i, bool wanted);
    void setAllSelect(bool on);
    void pressImport();

private:
    void refresh();

    ImportPickerModel m_model;
    std::function<void(const QList<int>&)> m_onDone;
    QLabel* m_count;
    QScrollArea* m_list;
    QList<List_checkBox*> m_rows;
    List_checkBox* m_all;
    QAbstractButton* m_cancel;
    QAbstractButton* m_import;
};
