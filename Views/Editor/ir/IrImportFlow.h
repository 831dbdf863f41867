#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>

#include "Views/Editor/ir/IR_ImportTask.h"

class IrManageView;
class Route;
class QWidget;

// "Import IR" from the picked files to the running import: the file picker,
// the checks of the picked names and files, the IR dialog, the progress dialog,
// and the prompts the import task asks for. Everything it opens is closed by
// its own route handle.
class IrImportFlow {
public:
    // Paths the user picked; empty when the picker was cancelled. Tests set it.
    using FilePicker = std::function<QStringList(QWidget* context)>;
    static void setFilePicker(FilePicker picker);
    // The folder the file dialog opens in.
    static QString startFolder();

    // Once at start: the catalogue's import starter, the IR list, the bus
    // receiver of the import, and the "Import IR" entries of the editor.
    static void install();

    // The whole flow, from the picker to the IR dialog.
    static void start(QWidget* context);

    // What the flow has open (null when closed).
    static IrManageView* view();
    static Route* viewRoute();
    static Route* progressRoute();
    // The task the last "Import" made (null once it is gone).
    static IR_ImportTask* lastTask();

    // The task's collaborators in the running editor.
    static IR_ImportTask::Hooks defaultHooks();
    // Tests adjust the hooks of the tasks the flow makes (e.g. watch sends).
    using HookAdjuster = std::function<void(IR_ImportTask::Hooks&)>;
    static void setHookAdjuster(HookAdjuster adjust);
};
