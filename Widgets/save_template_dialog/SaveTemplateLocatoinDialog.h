#pragma once

#include <QList>

#include "dialog/AlertLogic.h"
#include "dialog/VNAlert.h"

class List_checkBox;
class QAbstractButton;
class QTimer;
class VNModelPresetControl;

// The place step of saving the routing as a user template: places "01".."05"
// (user templates 5..9), single choice. OK with a place writes userTemplateSave
// (id = place + 5, the name) when a preset is loaded, asks for the template
// names 50 ms later and closes then. The follow-up belongs to this dialog: if
// the dialog goes away first, the names are asked for at once.
class SaveTemplateLocatoinDialog : public VNAlert {
    Q_OBJECT
public:
    static constexpr int kNamesFollowUpMs = 50;

    SaveTemplateLocatoinDialog(const QString& name, VNModelPresetControl& control, QWidget* parent = nullptr);
    ~SaveTemplateLocatoinDialog() override;

    static SaveTemplateLocatoinDialog* open(QWidget* context, const QString& name);

    QString templateName() const { return m_name; }
    const TemplatePlaceChoice& choice() const { return m_choice; }
    List_checkBox* row(int i) const { return m_rows.value(i); }
    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }

    void tapRow(int row);
    void pressOk();

private:
    void refresh();
    void requestNames();

    QString m_name;
    VNModelPresetControl& m_control;
    TemplatePlaceChoice m_choice;
    QList<List_checkBox*> m_rows;
    QAbstractButton* m_ok;
    QAbstractButton* m_cancel;
    QTimer* m_followUp;
    bool m_namesPending = false;
};
