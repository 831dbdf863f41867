/*
 * Builds the slot dialog and keeps its widgets in step with a Selection, which holds the marks and
 * their limit. A click on a row or on "All Select" changes the Selection first; refresh() then
 * rewrites the check marks, the count and the Import button from it. Cancel and Import only emit
 * signals, so closing the dialog and starting the run are left to whoever is connected. Sizes
 * follow the window through ScreenAdapt, and growIn() plays the opening animation.
 */
#include "Views/Editor/ir/IrManageView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Widgets/popups/List_checkBox.h"
#include "dialog/Toast.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/ImageButton.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {
constexpr int kWidth = 450;
const QColor kGrey = QColor::fromRgba(0xFF666666);
}  // namespace

IrManageView::IrManageView(const QStringList& slotNames, int files, QWidget* parent)
    : DialogFrame(kWidth, vnTr(QStringLiteral("Import IR")), false, true, parent)
    , m_sel(int(slotNames.size()), files)
{
    setObjectName(QStringLiteral("IrManageView"));
    setBorder(QColor::fromRgba(0xFF1D1E1F));
    m_count = plainLabel(QString(), VNFonts::size14, QColor::fromRgba(0xFFCECECE), this);
    m_count->setObjectName(QStringLiteral("countLine"));
    body()->addWidget(m_count);
    body()->addSpacing(10);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, kGrey);
    rule->setPalette(pal);
    body()->addWidget(rule);
    body()->addSpacing(10);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("irList"));
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    // The child rule reaches the widget inside the viewport, which would otherwise paint its own
    // background over the dialog's.
    m_area->setStyleSheet(QStringLiteral("QScrollArea{border:1px solid #444444;background:transparent;}"
                                         "QScrollArea > QWidget > QWidget{background:transparent;}"
                                         "QScrollBar:vertical{width:6px;background:#222222;margin:0;}"
                                         "QScrollBar::handle:vertical{background:#666666;border-radius:3px;min-height:30px;}"
                                         "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                                         "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    const double labelWidth = ScreenAdapt::w(1300) * 0.3;  // taken again on every resize below
    for (int i = 0; i < slotNames.size(); ++i) {
        // The state the box reports is ignored. Only the row index goes to the Selection, which
        // decides whether the mark is allowed.
        auto* r = new List_checkBox(false, [this, i](bool) { toggleRow(i); }, slotNames[i], labelWidth, list);
        r->setObjectName(QStringLiteral("irRow%1").arg(i));
        rows->addWidget(r);
        m_rows.append(r);
    }
    // Takes up the spare height, so that a short list stays packed at the top.
    rows->addStretch(1);
    m_area->setWidget(list);
    body()->addWidget(m_area);
    // Starts at zero height and gets its size in the follow callback below. The layout owns it.
    auto* gap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body()->addSpacerItem(gap);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(20);
    m_all = new List_checkBox(false, [this](bool) { toggleAll(); }, vnTr(QStringLiteral("All Select")),
                              ScreenAdapt::w(120), this);
    m_all->setObjectName(QStringLiteral("allSelect"));
    bottom->addWidget(m_all);
    bottom->addStretch(1);
    m_cancel = new ImageButton(QStringLiteral("assets/image/Button/window_bg_cancel.png"),
                               vnTr(QStringLiteral("Cancel")), kGrey, VNFonts::size14);
    m_cancel->setFixedSize(80, 40);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_import = new ImageButton(QStringLiteral("assets/image/Button/window_bg_ok.png"), vnTr(QStringLiteral("Import")),
                               VNColors::app_main, VNFonts::size14);
    m_import->setFixedSize(80, 40);
    m_import->setObjectName(QStringLiteral("importButton"));
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_import);
    body()->addLayout(bottom);

    // The list's height, the gap below it and the label widths are parts of the
    // window; they follow it while the dialog is open.
    ScreenAdapt::follow(this, [this, gap](const QSize& window) {
        // When the scaled 740 comes out as 740, the list is 370 high and the gap is 14.8 rounded
        // to 15.
        m_area->setFixedHeight(qRound(ScreenAdapt::h(740, window) * 0.5));
        gap->changeSize(0, qRound(ScreenAdapt::h(740, window) * 0.02), QSizePolicy::Minimum, QSizePolicy::Fixed);
        for (List_checkBox* r : std::as_const(m_rows))
            r->setLabelWidth(ScreenAdapt::w(1300, window) * 0.3);
        m_all->setLabelWidth(ScreenAdapt::w(120, window));
        // A spacer's changeSize() does not tell the layout, so without this the new gap would not
        // take effect.
        body()->invalidate();
    });

    connect(m_cancel, &QAbstractButton::clicked, this, &IrManageView::cancelRequested);
    connect(m_import, &QAbstractButton::clicked, this, [this] {
        // Destinations come in ascending slot order whatever the order of the clicks, and are cut
        // to at most one per picked file.
        if (m_sel.importEnabled())
            Q_EMIT importRequested(m_sel.destinations().mid(0, m_sel.files()));
    });
    // Nothing is marked yet, but this gives the count line its first text and the Import button
    // its first state.
    refresh();
}

QAbstractButton* IrManageView::importButton() const { return m_import; }
QAbstractButton* IrManageView::cancelButton() const { return m_cancel; }

void IrManageView::toggleRow(int i)
{
    // False means that a new mark would exceed the number of files. The refresh below runs in that
    // case too, because the clicked box may show a tick that the Selection refused.
    if (!m_sel.toggle(i))
        ExToast::showHintToast(
            vnTr(QStringLiteral("The selected locations are already more than the IR files your selected.")));
    refresh();
}

void IrManageView::toggleAll()
{
    // This flips the flag, not the single marks. With three files and three rows marked by hand
    // the flag is already on, so the next click clears them all.
    m_sel.setAllSelect(!m_sel.allSelect());
    refresh();
}

// The one place that writes state into the widgets, so each change to m_sel has to be followed by
// a call to it. Two marks for five files read "(2 / 5)".
void IrManageView::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(m_sel.isChecked(i));
    m_all->setChecked(m_sel.allSelect());
    m_count->setText(vnTr(QStringLiteral("Select Location"))
                     + QStringLiteral(" (%1 / %2)").arg(m_sel.checkedCount()).arg(m_sel.files()));
    const bool on = m_sel.importEnabled();
    m_import->setEnabled(on);
    m_import->setTextColor(on ? VNColors::app_main : kGrey);
}

AnimationSpec IrManageView::growSpec()
{
    AnimationSpec s;
    s.durationMs = 300;
    s.curve = {QEasingCurve::OutCubic};
    return s;
}

// The timeline's value is used directly as the scale: 0 is nothing, 0.5 half size and 1 full size.
MotionLook IrManageView::growLook(double v)
{
    MotionLook look;
    look.scale = v;
    return look;
}

void IrManageView::growIn()
{
    // m_grow is not reset after the animation, so a dialog grows only once and later calls do
    // nothing.
    if (m_grow)
        return;
    m_grow = new AnimationTimeline(growSpec(), this);
    auto* effect = new MotionEffect(this);
    // Set before the first tick, so that the dialog does not flash at full size.
    effect->setLook(growLook(0));
    setGraphicsEffect(effect);
    // The handler holds a bare pointer to the effect, which the step below deletes through
    // setGraphicsEffect(nullptr). The timeline must therefore not be run again once it has
    // finished.
    connect(m_grow, &AnimationTimeline::changed, this, [this, effect](double v) { effect->setLook(growLook(v)); });
    // Grown: drawn directly again.
    connect(m_grow, &AnimationTimeline::finished, this, [this] { setGraphicsEffect(nullptr); });
    m_grow->forward();
}
