#include "dialog/VNAlertWidget.h"

#include "dialog/Toast.h"
#include "model/global/GlobalDataStruct.h"
#include "res/VNLocalizations.h"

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
    const int pattern = GlobalDataStruct::sharedInstance().drum.pattern;
    const QString name = pattern >= 0 && pattern < names.size() ? names[pattern] : QString::number(pattern);
    ExToast::showHintToast(vnTr(QStringLiteral("Drum")) + QStringLiteral(": ") + name);
}

void VNAlertWidget::setDrumAlertHandler(DrumAlertHandler handler) { m_drum = std::move(handler); }
