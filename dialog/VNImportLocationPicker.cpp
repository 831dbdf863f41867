/*
 * Lets the user choose which preset places receive the imported files. The constructor builds one
 * row per place; clicks on rows and buttons go to toggleRow(), setAllSelect() and pressImport(),
 * which ask m_model for a decision. After a row or "All Select" change, refresh() copies the
 * model's state back to the widgets, so the model is the one source of what is checked. A
 * successful Import hands the rows to the callback and leaves the picker open.
 */
#include "dialog/VNImportLocationPicker.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Widgets/popups/List_checkBox.h"
#include "dialog/DialogHelper.h"
#include "dialog/Toast.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/ImageButton.h"

namespace {

// Used twice: as a toast when one more row is refused, and as a prompt when Import is pressed with
// too many rows checked.
const QString kTooMany = QStringLiteral("The selected locations are already more than the patch files your selected.");

// The confirming button: accent text while enabled; grey text over a picture
// dimmed by half-transparent black while not.
class ImportButton : public ImageButton {
public:
    explicit ImportButton(QWidget* parent)
        : ImageButton(QStringLiteral("assets/image/Button/window_bg_ok.png"), vnTr(QStringLiteral("Import")),
                      VNColors::app_main, VNFonts::size14, parent)
    {
    }

protected:
    void changeEvent(QEvent* e) override
    {
        // The base class draws the text in its own colour, so that colour has to follow the
        // enabled state.
        if (e->type() == QEvent::EnabledChange)
            setTextColor(isEnabled() ? VNColors::app_main : QColor::fromRgba(0xFF666666));
        ImageButton::changeEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        ImageButton::paintEvent(e);
        // The base class has already painted picture and text. The dark layer covers both at about
        // half strength (128 of 255), so the text is drawn once more on top to keep its full grey.
        if (!isEnabled()) {
            QPainter p(this);
            p.fillRect(rect(), QColor(0, 0, 0, 128));
            p.setPen(QColor::fromRgba(0xFF666666));
            p.setFont(font());
            p.drawText(rect(), Qt::AlignCenter, text());
        }
    }
};

} // namespace

VNImportLocationPicker::VNImportLocationPicker(const QList<int>& targets, int fileCount,
                                               std::function<void(const QList<int>&)> onDone, QWidget* parent)
    : VNAlert(400, vnTr(QStringLiteral("Import Patch")), true, parent)
    , m_model(PresetListSourceController::kPresetCount, targets, fileCount)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("VNImportLocationPicker"));
    m_count = plainLabel(QString(), VNFonts::size14, QColor::fromRgba(0xFFCCCCCC), this);
    m_count->setObjectName(QStringLiteral("countLine"));
    body()->addWidget(m_count);
    body()->addSpacing(10);

    // The list supplies the preset names shown in the rows.
    PresetListSourceController* list = PresetListSourceController::registerShared(VNModelPresetControl::sharedInstance());
    const auto& presets = list->presets();
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("locationList"));
    m_list->setFixedSize(350, 300);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;border:1px solid #3A3B3D;border-radius:4px;}"
        "QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{background:#2A2B2D;width:6px;margin:0;border-radius:3px;}"
        "QScrollBar::handle:vertical{background:#6A6B6D;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    auto* inner = new QWidget(m_list);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // The row index is the preset index. A preset list shorter than the model gives rows with a
    // position but no name; row 5 holding "Preset 5" reads "P02-1     Preset 5" with five presets
    // to a bank.
    for (int i = 0; i < m_model.rows(); ++i) {
        const QString name = i < presets.size() ? presets.at(i).name : QString();
        auto* row = new List_checkBox(m_model.checked(i), [this, i](bool wanted) { toggleRow(i, wanted); },
                                      PresetPositionLabel::text(i) + QStringLiteral("     ") + name, 250, inner);
        column->addWidget(row);
        m_rows.append(row);
    }
    m_list->setWidget(inner);
    body()->addWidget(m_list);
    body()->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_all = new List_checkBox(false, [this](bool wanted) { setAllSelect(wanted); }, vnTr(QStringLiteral("All Select")),
                              110, this);
    m_all->setObjectName(QStringLiteral("allSelect"));
    buttons->addWidget(m_all);
    buttons->addStretch(1);
    m_cancel = makeCancel();
    m_cancel->setFixedSize(86, 40);
    // Cancel only closes the picker; the callback is not called.
    connect(m_cancel, &QAbstractButton::clicked, this, &VNAlert::dismiss);
    buttons->addWidget(m_cancel);
    m_import = new ImportButton(this);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setFixedSize(90, 40);
    connect(m_import, &QAbstractButton::clicked, this, &VNImportLocationPicker::pressImport);
    buttons->addWidget(m_import);
    body()->addLayout(buttons);
    // Has to come last: refresh() uses the rows, m_all, m_count and m_import, which have no value
    // before they are created above.
    refresh();
}

// Gives for example "(1 / 3)" for one checked row and three files. The first number can be the
// larger one: three targets for two files give "(3 / 2)".
QString VNImportLocationPicker::countText() const
{
    return vnTr(QStringLiteral("Select Patch import Location"))
           + QStringLiteral(" (%1 / %2)").arg(m_model.checkedCount()).arg(m_model.fileCount());
}

void VNImportLocationPicker::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(m_model.checked(i));
    m_all->setChecked(m_model.allSelect());
    m_count->setText(countText());
    m_import->setEnabled(m_model.importEnabled());
}

void VNImportLocationPicker::toggleRow(int i, bool wanted)
{
    // A refused toggle still goes on to refresh(), so the row shows what the model holds and not
    // what was asked for.
    if (m_model.requestToggle(i, wanted) == ImportPickerModel::Toggle::refusedTooMany)
        ExToast::showHintToast(vnTr(kTooMany));
    refresh();
}

void VNImportLocationPicker::setAllSelect(bool on)
{
    m_model.setAllSelect(on);
    refresh();
}

void VNImportLocationPicker::pressImport()
{
    QList<int> locations;
    // The model fills the list only as part of its answer, so locations is read in the done case
    // alone.
    switch (m_model.pressImport(&locations)) {
    case ImportPickerModel::Press::done:
        // Calling an empty std::function would throw.
        if (m_onDone)
            m_onDone(locations);
        break;
    case ImportPickerModel::Press::tooManyRows: {
        DialogHelper::PromptOptions o;
        // There is nothing to choose in this warning, so it has no Cancel button.
        o.ifCancelBtn = false;
        DialogHelper::textPromptDialog({}, kTooMany, QStringLiteral("Warning"), o);
        break;
    }
    case ImportPickerModel::Press::nothing:
        break;
    }
}
