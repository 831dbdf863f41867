#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class Route;

// The dialogs the preset list opens, each returning its route so that the list
// closes it by its own handle. The standard set is the application's dialog
// factory (VNAlertWidget) and the native file dialogs; tests put their own in
// place. Texts are passed untranslated.
struct PresetListDialogs {
    // onCancel runs once when the alert is left without OK (Cancel or a tap outside).
    std::function<Route*(QWidget* context, const QString& title, const QString& text, std::function<void()> onOk,
                         bool cancelButton, std::function<void()> onCancel)>
        tip;
    // The unsaved-changes question before a switch or an export ("Save" /
    // "Previous patch has been changed, ..."): onSave on OK, onDiscard on Cancel,
    // and nothing else answers it; closed without an answer (its window gone),
    // unanswered runs.
    std::function<Route*(QWidget* context, std::function<void()> onSave, std::function<void()> onDiscard,
                         std::function<void()> unanswered)>
        saveChanges;
    // onOk gets a non-empty name that passed the name rule.
    std::function<Route*(QWidget* context, const QString& label, const QString& title, const QString& current,
                         std::function<void(const QString&)> onOk)>
        rename;
    // Checks one location per picked file, the targets pre-checked; onDone gets
    // them ascending. The picker stays open until the list closes it.
    std::function<Route*(QWidget* context, const QList<int>& targets, const QStringList& picked,
                         std::function<void(const QList<int>&)> onDone)>
        importLocations;
    // A text prompt whose buttons only close it.
    std::function<Route*(const QString& title, const QString& message, bool cancelButton)> prompt;
    std::function<QStringList(QWidget* context)> chooseFiles;
    std::function<QString(QWidget* context)> chooseFolder;

    static PresetListDialogs standard();
};
