/*
 * Asks for a preset place and a name and hands both to the save callback. m_position and m_name
 * hold the current answer: the place list updates the first through choosePosition(), the text
 * field the second on each change. Save reads these members and not the widgets, so they must stay
 * in step with what is shown.
 */
#include "dialog/VNPresetSaveWindow.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Views/Editor/toolbar/PresetNameField.h"
#include "Widgets/popups/DropdownSearch.h"
#include "dialog/AlertLogic.h"
#include "dialog/VNRenameAlert.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/ScreenAdapt.h"

// A position outside the list is moved to the nearest end (-1 becomes 0, 500 becomes 299), and a
// name that breaks the name rule is replaced by an empty one.
VNPresetSaveWindow::VNPresetSaveWindow(const QString& title, const QString& name, int position,
                                       std::function<void(int, const QString&)> onSave, QWidget* parent)
    : VNAlert(400, vnTr(title), false, parent)
    , m_position(qBound(0, position, kPresetCount - 1))
    , m_name(PresetNameValidator::acceptable(name) ? name : QString())
{
    setObjectName(QStringLiteral("VNPresetSaveWindow"));
    QFont bold = titleLabel()->font();
    bold.setBold(true);
    titleLabel()->setFont(bold);

    auto labelled = [this](const QString& text, QWidget* field) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* l = plainLabel(vnTr(text), VNFonts::size14, QColor::fromRgba(0xFFCCCCCC), this);
        // The fixed label width puts both fields at the same left edge.
        l->setFixedWidth(120);
        row->addWidget(l);
        row->addWidget(field);
        row->addStretch(1);
        body()->addLayout(row);
    };

    QList<DropdownEntry> places;
    places.reserve(kPresetCount);
    // Each entry carries its index as value, which is what picked() delivers to choosePosition().
    for (int i = 0; i < kPresetCount; ++i)
        places.append({PresetPositionLabel::text(i), i});
    m_places = new DropdownSearch(places, m_position, this);
    m_places->setObjectName(QStringLiteral("positionField"));
    m_places->setFixedSize(200, 40);
    m_places->setMaxHeight(200);
    connect(m_places, &DropdownSearch::picked, this, [this](const QVariant& v) { choosePosition(v.toInt()); });
    labelled(QStringLiteral("Patch Num"), m_places);
    body()->addSpacing(12);

    m_field = VNRenameAlert::makeNameField(PresetNameValidator::kMaxLength, this);
    m_field->setFixedSize(200, 40);
    m_field->setText(m_name);
    m_field->selectAll();
    setFocusProxy(m_field);
    // Connected after setText(), which is fine because m_name already holds that text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) { m_name = t; });
    labelled(QStringLiteral("Patch Name"), m_field);
    // A part of the window's height, following it while the dialog is open.
    auto* gap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body()->addSpacerItem(gap);
    ScreenAdapt::follow(this, [this, gap](const QSize& window) {
        // 740 pixels of window height give 22 and 1080 give 32; below 400 the minimum of 12 holds.
        // Changing a spacer does not tell its layout, hence the invalidate() after it.
        gap->changeSize(0, qMax(12, qRound(window.height() * 0.03)), QSizePolicy::Minimum, QSizePolicy::Fixed);
        body()->invalidate();
    });

    m_cancel = makeCancel();
    m_cancel->setFixedSize(100, 40);
    m_save = makeOk();
    m_save->setText(vnTr(QStringLiteral("Save")));
    m_save->setFixedSize(80, 40);
    connect(m_cancel, &QAbstractButton::clicked, this, &VNAlert::dismiss);
    connect(m_save, &QAbstractButton::clicked, this, [this, onSave = std::move(onSave)] {
        if (m_name.isEmpty())
            return;
        // The callback runs while the window is still open; dismiss() follows.
        if (onSave)
            onSave(m_position, m_name);
        dismiss();
    });
    // Return takes the same path as a click, including the refusal of an empty name.
    connect(m_field, &QLineEdit::returnPressed, m_save, &QAbstractButton::click);
    body()->addLayout(buttonRow({m_cancel, m_save}));
}

void VNPresetSaveWindow::choosePosition(int position)
{
    // Unlike the constructor, a position out of range is ignored here and the earlier choice
    // stays.
    if (position < 0 || position >= kPresetCount)
        return;
    m_position = position;
    m_places->setCurrentValue(position);
}
