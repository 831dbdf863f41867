/*
 * Lets the user pick one of five places and saves the template there in two steps: the write goes
 * out at once, the request for the updated names follows after a short delay. A tap changes
 * m_choice, and refresh() copies that choice to the rows. m_namesPending is set by the write and
 * cleared by requestNames(), which the timer, the closed signal and the destructor all call;
 * whichever comes first sends the request. The control is held by reference and must outlive the
 * dialog.
 */
#include "Widgets/save_template_dialog/SaveTemplateLocatoinDialog.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "Widgets/popups/List_checkBox.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"

SaveTemplateLocatoinDialog::SaveTemplateLocatoinDialog(const QString& name, VNModelPresetControl& control,
                                                       QWidget* parent)
    : VNAlert(300, vnTr(QStringLiteral("Select Template Location")), false, parent)
    , m_name(name)
    , m_control(control)
{
    setObjectName(QStringLiteral("SaveTemplateLocatoinDialog"));
    setFixedHeight(400);
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("placeList"));
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{background:#2A2B2D;width:6px;margin:0;border-radius:3px;}"
        "QScrollBar::handle:vertical{background:#6A6B6D;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    auto* inner = new QWidget(area);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (int i = 0; i < TemplatePlaceChoice::kPlaces; ++i) {
        // The state the row asks for is ignored: tapRow() toggles the choice by index, and the row
        // shows it once refresh() sets it.
        auto* row = new List_checkBox(false, [this, i](bool) { tapRow(i); }, TemplatePlaceChoice::rowLabel(i), 180,
                                      inner);
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addStretch(1);
    area->setWidget(inner);
    body()->addWidget(area, 1);
    body()->addSpacing(16);
    m_cancel = makeCancel();
    m_ok = makeOk();
    connect(m_cancel, &QAbstractButton::clicked, this, &VNAlert::dismiss);
    connect(m_ok, &QAbstractButton::clicked, this, &SaveTemplateLocatoinDialog::pressOk);
    QHBoxLayout* buttons = buttonRow({m_cancel, m_ok});
    buttons->setSpacing(30);
    body()->addLayout(buttons);

    m_followUp = new QTimer(this);
    m_followUp->setSingleShot(true);
    // The names are requested before dismiss(), which clears the flag, so the closed handler then
    // finds nothing left to do.
    connect(m_followUp, &QTimer::timeout, this, [this] {
        requestNames();
        dismiss();
    });
    connect(this, &VNAlert::closed, this, [this] { requestNames(); });
}

// Covers a dialog destroyed without being closed first, so that a write is still followed by its
// request.
SaveTemplateLocatoinDialog::~SaveTemplateLocatoinDialog() { requestNames(); }

SaveTemplateLocatoinDialog* SaveTemplateLocatoinDialog::open(QWidget* context, const QString& name)
{
    auto* dialog = new SaveTemplateLocatoinDialog(name, VNModelPresetControl::sharedInstance());
    Presentation how;
    how.slideIn = false;
    if (!dialog->present(context, how)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

void SaveTemplateLocatoinDialog::tapRow(int row)
{
    // Once the write is out the choice is frozen, so the rows keep showing the place that was
    // written.
    if (m_namesPending)
        return;
    m_choice.tapRow(row);
    refresh();
}

void SaveTemplateLocatoinDialog::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(m_choice.chosen() == i);
}

void SaveTemplateLocatoinDialog::pressOk()
{
    // The timer check matters when no preset is loaded: m_namesPending stays false then, yet a
    // second press must not restart the delay before closing.
    if (m_choice.chosen() < 0 || m_namesPending || m_followUp->isActive())
        return;
    if (m_control.currentPreset) {
        m_control.setUserTmplate(m_choice.chosen(), m_name);
        m_namesPending = true;
    }
    m_ok->setEnabled(false);
    m_followUp->start(kNamesFollowUpMs);
}

void SaveTemplateLocatoinDialog::requestNames()
{
    if (!m_namesPending)
        return;
    // Cleared before the call, so one write leads to at most one request. The preset is checked
    // again because it may have gone since the write.
    m_namesPending = false;
    if (m_control.currentPreset)
        m_control.getUserTemplateList();
}
