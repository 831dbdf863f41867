/*
 * Builds alerts for callers and puts most of them on screen in the same call. A builder passes its
 * callbacks on to the new alert, and shown() presents it, or deletes it when no route could be
 * opened. The save window is the exception: it comes back unshown, for the caller to present. The
 * drum, IR and file name calls only forward to other code.
 */
#include "dialog/VNAlertWidget.h"

#include "Views/Editor/ir/IrImportFlow.h"
#include "Views/Editor/ir/IrPickRules.h"
#include "dialog/DrumAlert.h"
#include "dialog/VNImportLocationPicker.h"
#include "dialog/VNPresetSaveWindow.h"
#include "dialog/VNRenameAlert.h"
#include "dialog/VNTipAlert.h"

namespace {

// Shows a built alert; an alert with no window to open on is dropped.
template <typename Alert>
Alert* shown(Alert* alert, QWidget* context)
{
    // The alert was made without a parent, so nothing else would free it when present() gives no
    // route.
    if (!alert->present(context)) {
        delete alert;
        return nullptr;
    }
    return alert;
}

} // namespace

VNAlertWidget& VNAlertWidget::getInstance()
{
    static VNAlertWidget instance;
    return instance;
}

VNTipAlert* VNAlertWidget::getTipAlert(QWidget* context, const QString& title, const QString& text,
                                       std::function<void(bool)> onOk, bool cancelBut,
                                       std::function<void(bool)> cancelChange)
{
    return shown(new VNTipAlert(title, text, std::move(onOk), cancelBut, std::move(cancelChange)), context);
}

const QString& VNAlertWidget::saveChangesText()
{
    // Kept in English here; the constructor of VNTipAlert passes it through vnTr().
    static const QString text = QStringLiteral("Previous patch has been changed, do you want to save the patch?");
    return text;
}

VNTipAlert* VNAlertWidget::getSaveChangesAlert(QWidget* context, std::function<void(bool)> onOk,
                                               std::function<void(bool)> cancelChange,
                                               std::function<void()> unanswered)
{
    auto* alert = new VNTipAlert(QStringLiteral("Save"), saveChangesText(), std::move(onOk), true,
                                 std::move(cancelChange));
    // shown() cannot serve here: it calls the plain present(), whose defaults let a tap on the
    // overlay close the alert.
    if (!alert->presentAnswerOnly(context, std::move(unanswered))) {
        delete alert;
        return nullptr;
    }
    return alert;
}

VNRenameAlert* VNAlertWidget::getReName(QWidget* context, const QString& label, const QString& title,
                                        const QString& current, std::function<void(const QString&)> onOk)
{
    return shown(new VNRenameAlert(label, title, current, std::move(onOk)), context);
}

VNPresetSaveWindow* VNAlertWidget::getPresetSaveWindow(QWidget*, const QString& title, const QString& name,
                                                       int position,
                                                       std::function<void(int, const QString&)> onSave)
{
    // The context is not used: the caller gives one to present() later.
    return new VNPresetSaveWindow(title, name, position, std::move(onSave));
}

VNImportLocationPicker* VNAlertWidget::getImprtAlert(const QList<int>& targets, QWidget* context,
                                                     const QStringList& picked,
                                                     std::function<void(const QList<int>&)> onDone)
{
    // Only the number of picked files goes to the picker, not their names.
    return shown(new VNImportLocationPicker(targets, int(picked.size()), std::move(onDone)), context);
}

void VNAlertWidget::showDrumAlert(QWidget* context, const QStringList& names, PlayChanged playChanged)
{
    if (m_drum) {
        m_drum(context, names, std::move(playChanged));
        return;
    }
    DrumAlert::open(context, names, std::move(playChanged));
}

// An empty handler makes the test in showDrumAlert() false, so DrumAlert opens again.
void VNAlertWidget::setDrumAlertHandler(DrumAlertHandler handler) { m_drum = std::move(handler); }

void VNAlertWidget::getIrManageView(QWidget* context) { IrImportFlow::start(context); }

bool VNAlertWidget::checkFileLegality(const QStringList& names) { return IrPickRules::checkFileLegality(names); }
