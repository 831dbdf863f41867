#include "Views/Editor/presetlist/PresetListDialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <memory>

#include "dialog/DialogHelper.h"
#include "dialog/SingleInputDialog.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/RouteHost.h"

PresetListDialogs PresetListDialogs::standard()
{
    PresetListDialogs d;
    d.tip = [](QWidget*, const QString& title, const QString& text, std::function<void()> onOk, bool cancelButton,
               std::function<void()> onCancel) -> Route* {
        // Left without OK, by Cancel or a tap outside: onCancel runs exactly once.
        auto handled = std::make_shared<bool>(false);
        DialogHelper::PromptOptions o;
        o.ifCancelBtn = cancelButton;
        o.onCancel = [handled, onCancel] {
            if (!*handled && onCancel)
                onCancel();
            *handled = true;
        };
        return DialogHelper::textPromptDialog(
            [handled, onOk] {
                if (*handled)
                    return;
                *handled = true;
                if (onOk)
                    onOk();
            },
            vnTr(text), vnTr(title), o);
    };
    d.rename = [](QWidget*, const QString&, const QString& title, const QString& current,
                  std::function<void(const QString&)> onOk) -> Route* {
        Route* route = DialogHelper::sinlgeInputDialog(
            [onOk](const QString& t) {
                if (!t.isEmpty() && onOk)
                    onOk(t);
            },
            vnTr(title));
        if (route) {
            if (auto* dialog = route->content()->findChild<QLineEdit*>())
                dialog->setText(current);
            else if (auto* input = qobject_cast<SingleInputDialog*>(route->content()))
                input->field()->setText(current);
        }
        return route;
    };
    // Until the location picker is in place the targets are used as they are,
    // completed with the rows after the last one.
    d.importLocations = [](QWidget*, const QList<int>& targets, int count,
                           std::function<void(const QList<int>&)> onDone) -> Route* {
        QList<int> out;
        for (int t : targets)
            if (out.size() < count && !out.contains(t))
                out.append(t);
        int next = out.isEmpty() ? 0 : out.last() + 1;
        while (out.size() < count && next < 300) {
            if (!out.contains(next))
                out.append(next);
            ++next;
        }
        std::sort(out.begin(), out.end());
        if (onDone && out.size() == count)
            onDone(out);
        return nullptr;
    };
    d.prompt = [](const QString& title, const QString& message, bool cancelButton) -> Route* {
        DialogHelper::PromptOptions o;
        o.ifCancelBtn = cancelButton;
        return DialogHelper::textPromptDialog([] {}, vnTr(message), vnTr(title), o);
    };
    d.chooseFiles = [](QWidget* context) { return QFileDialog::getOpenFileNames(context); };
    d.chooseFolder = [](QWidget* context) { return QFileDialog::getExistingDirectory(context); };
    return d;
}
