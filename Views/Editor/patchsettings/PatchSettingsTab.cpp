/*
 * Notices and direct requests meet in scheduleRebuild, which either marks a hidden tab stale or
 * queues one zero-delay timer that ends in the subclass's rebuild.
 */
#include "Views/Editor/patchsettings/PatchSettingsTab.h"

#include <QLabel>
#include <QTimer>

#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

PatchSettingsTab::PatchSettingsTab(QWidget* parent)
    : QWidget(parent)
{
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent&) { scheduleRebuild(); });
}

void PatchSettingsTab::scheduleRebuild()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (m_pending)
        return;
    m_pending = true;
    // Runs once control returns to the event loop, and is dropped if the tab is destroyed first.
    // Visibility is tested again because the tab may have been hidden meanwhile.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        if (isVisible())
            rebuildNow();
        else
            m_stale = true;
    });
}

void PatchSettingsTab::rebuildNow()
{
    // Cleared first so the next show does not rebuild again; a timer already queued still fires.
    m_stale = false;
    ++m_rebuilds;
    rebuild();
}

void PatchSettingsTab::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_stale)
        rebuildNow();
}

QLabel* PatchSettingsTab::columnHeader(const QString& key, QWidget* parent)
{
    auto* l = new QLabel(vnTr(key), parent);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:#999999;background:transparent;"));
    l->setTextFormat(Qt::PlainText);
    return l;
}
