/*
 * Shows the patch settings as a popup with a row of tab buttons above one visible tab page. open()
 * pushes the dialog onto the popup host and remembers it as the current one until its route
 * closes. A tap on PatchTabBar marks the button and calls back into selectTab(), which swaps the
 * pages and makes sure the new one is rebuilt. Title, card and close icon are painted by the
 * dialog itself, so it also does the hit testing for the icon; closing goes through the host,
 * which needs the route stored by open().
 */
#include "Views/Editor/patchsettings/PatchSettingsDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Views/Editor/patchsettings/PatchSettingsRules.h"
#include "Views/Editor/patchsettings/VNEXPSetting.h"
#include "Views/Editor/patchsettings/VNFSControl.h"
#include "Views/Editor/patchsettings/VNQparamSetting.h"
#include "Widgets/popups/PopupRoutes.h"
#include "model/DeviceLayout.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"

namespace {

// A QPointer, so it turns null when the dialog is destroyed, even if its route never reported a
// close.
QPointer<PatchSettingsDialog> g_current;

QFont dialogFont(double size, bool bold)
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(size)));
    f.setBold(bold);
    return f;
}

const QString kClose = QStringLiteral("assets/image/Button/btn_close window.png");
constexpr int kPad = 20;

}  // namespace

PatchSettingsDialog* PatchSettingsDialog::open(QWidget* context)
{
    // Without a host for the context nothing is created and the caller gets null.
    RouteHost* host = popupHostFor(context);
    if (!host)
        return nullptr;
    auto* dialog = new PatchSettingsDialog;
    Route::Options o;
    o.barrierDismissible = true;
    Route* route = host->push(dialog, o);
    dialog->m_route = route;
    dialog->m_host = host;
    g_current = dialog;
    // The pointer is cleared only if it still means this dialog. When a second one has been opened
    // meanwhile, the closing of the first must not forget it.
    QObject::connect(route, &Route::closed, dialog, [dialog] {
        if (g_current == dialog)
            g_current = nullptr;
    });
    return dialog;
}

PatchSettingsDialog* PatchSettingsDialog::current() { return g_current.data(); }

PatchSettingsDialog::PatchSettingsDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PatchSettingsDialog"));
    setFixedSize(PatchSettingsRules::kDialogWidth, PatchSettingsRules::kDialogHeight);
    m_names = PatchSettingsRules::tabKeys(DeviceLayout::expPedalCount());
    m_bar = new PatchTabBar(m_names, [this](int i) { selectTab(i); }, this);
    m_bar->setGeometry(kPad, kTabTop, width() - 2 * kPad, kTabHeight);
    const QRect body(kPad, kBodyTop, width() - 2 * kPad, height() - kBodyTop - 10);
    // The pages follow the order of the keys: the first two have their own classes, and each
    // further key is a pedal page numbered from 0. With four keys, the last two pages get 0 and 1.
    // The casts give the three branches a common type.
    for (int i = 0; i < m_names.size(); ++i) {
        PatchSettingsTab* tab = i == 0   ? static_cast<PatchSettingsTab*>(new VNFSControl(this))
                                : i == 1 ? static_cast<PatchSettingsTab*>(new VNQparamSetting(this))
                                         : static_cast<PatchSettingsTab*>(new VNEXPSetting(i - 2, this));
        tab->setGeometry(body);
        tab->setVisible(i == 0);
        m_tabs.append(tab);
    }
}

PatchSettingsDialog::~PatchSettingsDialog() = default;

// An index out of range or the tab already selected changes nothing.
void PatchSettingsDialog::selectTab(int index)
{
    if (index < 0 || index >= m_tabs.size() || index == m_selected)
        return;
    m_tabs[m_selected]->hide();
    m_selected = index;
    // Has no effect when the call comes from a tap, since the bar has already marked the button;
    // it matters for calls from elsewhere.
    m_bar->setSelected(index);
    // Shown again, a tab rebuilds from what the preset holds now.
    const int before = m_tabs[index]->rebuildCount();
    // Showing a tab may already rebuild it. The counter tells whether it did, so the tab is
    // rebuilt here only if needed and not twice.
    m_tabs[index]->show();
    if (m_tabs[index]->rebuildCount() == before)
        m_tabs[index]->rebuildNow();
}

// Used for both painting and hit testing. The offset of 4 matches the title's rectangle, so icon
// and title share one centre line.
QRect PatchSettingsDialog::closeRect() const { return QRect(width() - kPad - 24, (kTitleHeight - 24) / 2 + 4, 24, 24); }

void PatchSettingsDialog::close()
{
    if (m_host && m_route)
        m_host->remove(m_route);
}

void PatchSettingsDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The inset of half a pixel puts the 1 pixel outline on pixel centres, so it is neither
    // blurred nor cut off at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, QColor::fromRgba(0xFF1A1A1A));
    p.setPen(QPen(QColor::fromRgba(0xFF333333), 1));
    p.drawPath(card);
    p.setFont(dialogFont(VNFonts::size16, true));
    p.setPen(QColor::fromRgba(0xFFE5E5E5));
    // The 30 pixels taken off on the right keep the title clear of the 24 wide close icon.
    p.drawText(QRect(kPad, 4, width() - 2 * kPad - 30, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
               vnTr(QStringLiteral("Patch Settings")));
    AppImages::paint(p, kClose, closeRect());
}

void PatchSettingsDialog::mousePressEvent(QMouseEvent* e)
{
    m_pressOnClose = closeRect().contains(e->position().toPoint());
    e->accept();
}

void PatchSettingsDialog::mouseReleaseEvent(QMouseEvent* e)
{
    // Press and release must both hit the icon, so dragging off it cancels the close.
    const bool close = m_pressOnClose && closeRect().contains(e->position().toPoint());
    m_pressOnClose = false;
    e->accept();
    // Closing comes last, after the flag and the event are dealt with, because removing the route
    // may end the dialog's life.
    if (close)
        this->close();
}

PatchTabBar::PatchTabBar(const QStringList& keys, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_keys(keys)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("PatchTabBar"));
}

// Both edges are computed from the full width, so the buttons meet without gaps and the last one
// ends exactly at the edge. A width of 500 with three tabs gives edges 0, 166, 333 and 500.
// Counting at least one tab avoids a division by zero.
QRect PatchTabBar::buttonRect(int index) const
{
    const int n = qMax(1, count());
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

void PatchTabBar::setSelected(int index)
{
    if (index != m_selected) {
        m_selected = index;
        update();
    }
}

// Returns -1 when no button contains the point, which also covers a release outside the bar.
int PatchTabBar::indexAt(const QPoint& p) const
{
    for (int i = 0; i < count(); ++i)
        if (buttonRect(i).contains(p))
            return i;
    return -1;
}

void PatchTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(dialogFont(VNFonts::size14, true));
    for (int i = 0; i < count(); ++i) {
        const QRect r = buttonRect(i);
        const bool on = i == m_selected;
        p.fillRect(r, QColor::fromRgba(on ? kSelectedFill : kIdleFill));
        p.setPen(on ? VNColors::app_main : QColor::fromRgba(kIdleText));
        // The text is cut to the width less 12, the same as the margins of 6 on each side, so a
        // long translation ends in an ellipsis.
        p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                   p.fontMetrics().elidedText(vnTr(m_keys[i]), Qt::ElideRight, r.width() - 12));
    }
}

void PatchTabBar::mousePressEvent(QMouseEvent* e)
{
    m_pressed = indexAt(e->position().toPoint());
    e->accept();
}

void PatchTabBar::mouseReleaseEvent(QMouseEvent* e)
{
    const int i = indexAt(e->position().toPoint());
    if (i >= 0 && i == m_pressed) {
        // The bar marks the button before telling its owner, so it works the same with no callback
        // set. A tap on the marked button is reported too; ignoring it is left to the owner.
        setSelected(i);
        if (m_onSelect)
            m_onSelect(i);
    }
    m_pressed = -1;
    e->accept();
}
