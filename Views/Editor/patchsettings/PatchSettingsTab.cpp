#include "Views/Editor/patchsettings/PatchSettingsTab.h"

#include <QTimer>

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
