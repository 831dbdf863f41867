/*
 * Fills a set of replaceable functions with the application's real dialogs, so that the code using
 * the set need not know the dialog classes. The alert entries pass their callbacks on and return
 * the route of the alert they opened, while the file and folder choosers return the user's choice
 * directly.
 */
#include "Views/Editor/presetlist/PresetListDialogs.h"

#include "dialog/AppFileDialog.h"

#include "dialog/DialogHelper.h"
#include "dialog/VNAlert.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/VNImportLocationPicker.h"
#include "dialog/VNRenameAlert.h"
#include "dialog/VNTipAlert.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/RouteHost.h"

namespace {
// An alert that was not created gives a null route, so callers must check the result.
Route* routeOf(VNAlert* alert) { return alert ? alert->route() : nullptr; }
} // namespace

PresetListDialogs PresetListDialogs::standard()
{
    PresetListDialogs d;
    // The alert's callbacks take a bool that is dropped here. Either callback may be empty and is
    // tested first, because calling an empty std::function throws.
    d.tip = [](QWidget* context, const QString& title, const QString& text, std::function<void()> onOk,
               bool cancelButton, std::function<void()> onCancel) -> Route* {
        return routeOf(VNAlertWidget::getInstance().getTipAlert(
            context, title, text,
            [onOk](bool) {
                if (onOk)
                    onOk();
            },
            cancelButton,
            [onCancel](bool) {
                if (onCancel)
                    onCancel();
            }));
    };
    // Unlike the other two, the unanswered callback is handed over untested, so an empty one
    // reaches the alert as it is.
    d.saveChanges = [](QWidget* context, std::function<void()> onSave, std::function<void()> onDiscard,
                       std::function<void()> unanswered) -> Route* {
        return routeOf(VNAlertWidget::getInstance().getSaveChangesAlert(
            context,
            [onSave](bool) {
                if (onSave)
                    onSave();
            },
            [onDiscard](bool) {
                if (onDiscard)
                    onDiscard();
            },
            std::move(unanswered)));
    };
    d.rename = [](QWidget* context, const QString& label, const QString& title, const QString& current,
                  std::function<void(const QString&)> onOk) -> Route* {
        return routeOf(VNAlertWidget::getInstance().getReName(context, label, title, current, std::move(onOk)));
    };
    d.importLocations = [](QWidget* context, const QList<int>& targets, const QStringList& picked,
                           std::function<void(const QList<int>&)> onDone) -> Route* {
        return routeOf(VNAlertWidget::getInstance().getImprtAlert(targets, context, picked, std::move(onDone)));
    };
    // Title and message are translated here, so callers pass the untranslated keys; tip hands its
    // texts on unchanged. Confirming runs an empty callback, so the caller learns nothing from it.
    d.prompt = [](const QString& title, const QString& message, bool cancelButton) -> Route* {
        DialogHelper::PromptOptions o;
        o.ifCancelBtn = cancelButton;
        return DialogHelper::textPromptDialog([] {}, vnTr(message), vnTr(title), o);
    };
    d.chooseFiles = [](QWidget* context) { return AppFileDialog::getOpenFileNames(context); };
    d.chooseFolder = [](QWidget* context) { return AppFileDialog::getExistingDirectory(context); };
    return d;
}
