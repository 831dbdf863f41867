#include "dialog/VNAlertWidget.h"

#include "Views/Editor/ir/IrImportFlow.h"
#include "Views/Editor/ir/IrPickRules.h"
#include "dialog/DrumAlert.h"

VNAlertWidget& VNAlertWidget::getInstance()
{
    static VNAlertWidget instance;
    return instance;
}

void VNAlertWidget::showDrumAlert(QWidget* context, const QStringList& names, PlayChanged playChanged)
{
    if (m_drum) {
        m_drum(context, names, std::move(playChanged));
        return;
    }
    DrumAlert::open(context, names, std::move(playChanged));
}

void VNAlertWidget::setDrumAlertHandler(DrumAlertHandler handler) { m_drum = std::move(handler); }

void VNAlertWidget::getIrManageView(QWidget* context) { IrImportFlow::start(context); }

bool VNAlertWidget::checkFileLegality(const QStringList& names) { return IrPickRules::checkFileLegality(names); }
