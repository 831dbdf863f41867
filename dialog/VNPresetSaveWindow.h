#pragma once

#include <functional>

#include "dialog/VNAlert.h"

class DropdownSearch;
class QAbstractButton;
class QLineEdit;

// "Save As": a place (P01-1 ... from the 300 presets) and a name (the editor's
// name rule). "Save" with a name calls onSave(position, name) and closes; an
// empty name is refused like in the rename alert, and the alert stays open.
class VNPresetSaveWindow : public VNAlert {
    Q_OBJECT
public:
    static constexpr int kPresetCount = 300;

    VNPresetSaveWindow(const QString& title, const QString& name, int position,
                       std::function<void(int position, const QString& name)> onSave, QWidget* parent = nullptr);

    int chosenPosition() const { return m_position; }
    QString chosenName() const { return m_name; }
    // What a pick in the place list does.
    void choosePosition(int position);

    DropdownSearch* positionField() const { return m_places; }
    QLineEdit* nameField() const { return m_field; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* cancelButton() const { return m_cancel; }

private:
    int m_position;
    QString m_name;
    DropdownSearch* m_places;
    QLineEdit* m_field;
    QAbstractButton* m_save;
    QAbstractButton* m_cancel;
};
