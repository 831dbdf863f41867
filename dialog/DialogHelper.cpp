/*
 * Opens the standard dialogs as routes on the root host and returns without waiting for an answer;
 * results arrive through the callbacks. The prompt and input dialogs go through openOnRoot, which
 * also ties their close request to their route, while the progress dialog is pushed directly and
 * follows a ProgressState.
 */
#include "dialog/DialogHelper.h"

#include "dialog/LinearProgressDialog.h"
#include "dialog/PromptDialog.h"
#include "dialog/SingleInputDialog.h"
#include "provider/AppNavigator.h"
#include "vn_components_package/RouteHost.h"

void ProgressState::setProgress(double p)
{
    // Stored before the signal, so a slot that calls progress() reads the new value. Setting an
    // equal value still emits.
    m_progress = p;
    Q_EMIT progressChanged(p);
}

void ProgressState::setText(const QString& t)
{
    m_text = t;
    Q_EMIT textChanged(t);
}

namespace {

// Takes over the dialog: without a host it is deleted here and null is returned, so the caller
// must not touch it afterwards.
template <typename Dialog>
Route* openOnRoot(Dialog* dialog, const Route::Options& o)
{
    RouteHost* host = AppNavigator::host();
    if (!host) {
        delete dialog;
        return nullptr;
    }
    Route* route = host->push(dialog, o);
    // A dialog with a field to type in opens with the keyboard in it.
    if (dialog->focusProxy())
        dialog->setFocus(Qt::OtherFocusReason);
    // The dialog only asks to be closed; removing its route is done here. With the route as
    // context, the connection ends when the route does.
    QObject::connect(dialog, &Dialog::closeRequested, route, [host, route] { host->remove(route); });
    return route;
}

}  // namespace

Route* DialogHelper::textPromptDialog(std::function<void()> onOk, const QString& message, const QString& title,
                                      const PromptOptions& options)
{
    Route::Options o;
    o.barrierDismissible = options.barrierDismissible;
    Route* route = openOnRoot(new PromptDialog(message, title, std::move(onOk), options.ifCancelBtn), o);
    // The route is null when there was no window, and then no callback runs.
    if (route && options.onCancel)
        route->setOnClosed(options.onCancel);
    return route;
}

Route* DialogHelper::deletePromptDialog(std::function<void()> onOk, const QString& message, const QString& title)
{
    return textPromptDialog(std::move(onOk), message, title, PromptOptions());
}

Route* DialogHelper::sinlgeInputDialog(std::function<void(const QString&)> onOk, const QString& title,
                                      const QString& current)
{
    Route::Options o;
    o.barrierDismissible = true;
    return openOnRoot(new SingleInputDialog(title, std::move(onOk), nullptr, current), o);
}

Route* DialogHelper::linearProgressDialog(std::function<void()> onDone, ProgressState* state, const QString& title)
{
    Route::Options o;
    o.barrierDismissible = false;
    o.refuseBack = true;
    RouteHost* host = AppNavigator::host();
    // Tested before the dialog is made, so there is nothing to delete on this path.
    if (!host)
        return nullptr;
    return host->push(new LinearProgressDialog(title, state, std::move(onDone)), o);
}
