/*
 * Takes a pick of WAV files through to a running import. start() checks the picked paths and
 * names, reads the bytes and opens the slot dialog; that dialog's import signal opens the progress
 * dialog and passes the pick to the catalogue center, for which install() has registered
 * startTask() as the starter. startTask() builds the task with its hooks and hands it to the
 * runner, and bus events then go back to whichever task is running. What the steps share lives in
 * one process-wide FlowState, so install() has to come before the first start().
 */
#include "Views/Editor/ir/IrImportFlow.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QDir>
#include <QStandardPaths>

#include "Views/Editor/ir/IrManageView.h"
#include "Views/Editor/ir/IrPickRules.h"
#include "Views/Editor/ir/ir_list_controller.h"
#include "Views/Editor/params/VNKnobView.h"
#include "dialog/DialogHelper.h"
#include "dialog/AppFileDialog.h"
#include "dialog/VNAlertWidget.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/PresetLink.h"
#include "model/preset/VNModelPresetControl.h"
#include "model/task/VNaskMangager.h"
#include "provider/AppNavigator.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"
#include "vn_components_package/RouteHost.h"

namespace {

// The dialogs, routes, task and progress state are owned elsewhere. The QPointers only watch them,
// so a deleted one reads as null instead of dangling.
struct FlowState {
    IrImportFlow::FilePicker picker;
    IrImportFlow::HookAdjuster adjust;
    QPointer<IrManageView> view;
    QPointer<Route> viewRoute;
    QPointer<Route> progressRoute;
    QPointer<IR_ImportTask> lastTask;
    QPointer<ProgressState> progress;
    // These three lists run in parallel: index i in each describes the same picked file, so they
    // have to be replaced together.
    QStringList paths;
    QStringList names;
    QList<QByteArray> bytes;
};

FlowState& flow()
{
    static FlowState s;
    return s;
}

QStringList pickFiles(QWidget* context)
{
    // A picker that has been set replaces the file dialog altogether and leaves the remembered
    // folder alone.
    if (flow().picker)
        return flow().picker(context);
    const QStringList picked =
        AppFileDialog::getOpenFileNames(context, IrImportFlow::startFolder(), QStringLiteral("WAV (*.wav *.WAV)"));
    // Only a pick with files in it moves the remembered folder; a cancelled dialog leaves the old
    // one. The first file stands for the whole pick.
    if (!picked.isEmpty())
        AppPreferences::instance().setIrImportFolder(QFileInfo(picked.front()).absolutePath());
    return picked;
}

void warn(const QString& message, bool cancel)
{
    DialogHelper::PromptOptions o;
    o.ifCancelBtn = cancel;
    DialogHelper::textPromptDialog(nullptr, message, QStringLiteral("Warning"), o);
}

// The receiver of the import's bus events, made once.
class IREventBusRecv : public QObject {
public:
    static IREventBusRecv& instance()
    {
        // Creating the object is what subscribes it. It is never deleted, so the subscriptions
        // last as long as the process, and later calls add no second set that would deliver each
        // answer twice.
        static auto* r = new IREventBusRecv;
        return *r;
    }

private:
    IREventBusRecv()
    {
        auto& bus = GlobalEventBus::instance();
        bus.on<VNOperateEvent>(this, [](const VNOperateEvent& e) {
            if (quint32(e.code) != MessageAddress::operationResult)
                return;
            // The view points into the event's own buffer and is good only during this call.
            // Whether the answer belongs to the file in flight is for acknowledge() to decide;
            // with no running task it is dropped.
            if (IR_ImportTask* t = IR_ImportTask::running())
                t->acknowledge(QByteArrayView(reinterpret_cast<const char*>(e.data.data()), qsizetype(e.data.size())));
        });
        bus.on<VNMessageNoticeEvent>(this, [](const VNMessageNoticeEvent& e) {
            if (quint32(e.address) != MessageAddress::irNames)
                return;
            if (IR_ImportTask* t = IR_ImportTask::running())
                t->irNamesArrived();
        });
        // A unit that goes takes the run with it, and whatever waited behind it.
        VNDeviceManager::instance().addDisconnectHook(this, [] {
            if (IR_ImportTask* t = IR_ImportTask::running())
                t->cancel();
            // running() finds only a task that awaits an answer. The last one made may still be
            // queued or between two steps, so it is cancelled by its own pointer too; when both
            // are the same task, cancel() is simply called twice.
            if (IR_ImportTask* t = flow().lastTask.data())
                t->cancel();
            VNaskMangager::instance().cancelalltask();
        });
    }
};

// Each route is removed by its own handle, the progress dialog first because it was opened over
// the IR dialog. A null handle is skipped, so a dialog the user has already closed needs no
// special case.
void closeDialogs(const QPointer<Route>& progress, const QPointer<Route>& view)
{
    RouteHost* host = AppNavigator::host();
    if (!host)
        return;
    if (progress)
        host->remove(progress);
    if (view)
        host->remove(view);
}

void startTask(const QList<int>& destinations, const QStringList& paths, const QList<QByteArray>& data,
               const QStringList& names)
{
    // The hooks are made per task because defaultHooks() copies the route handles as they are at
    // this moment. The adjuster comes last, so it can replace or wrap any of them.
    IR_ImportTask::Hooks hooks = IrImportFlow::defaultHooks();
    if (flow().adjust)
        flow().adjust(hooks);
    const QPointer<Route> progress = flow().progressRoute;
    const QPointer<Route> view = flow().viewRoute;
    // The unit may have gone in the moment before the task starts.
    if (!VNDeviceManager::instance().getCurrentDevice()) {
        // No task exists yet on this path, so nothing else would close the two dialogs.
        closeDialogs(progress, view);
        return;
    }
    IREventBusRecv::instance();
    // The application is the parent, so the run does not depend on a dialog staying open. Deletion
    // is deferred because finished is emitted from within the task's own code, and both the
    // connection and lastTask are in place before importIR() so that a run that ends early is
    // still cleaned up.
    auto* task = new IR_ImportTask(destinations, paths, data, names, hooks, qApp);
    QObject::connect(task, &IR_ImportTask::finished, task, &QObject::deleteLater);
    flow().lastTask = task;
    task->importIR();
}

}  // namespace

QString IrImportFlow::startFolder()
{
    // Where the last pick came from, while it is still there; else where a
    // user keeps audio files, else home (never the process's working folder).
    const QString last = AppPreferences::instance().irImportFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

void IrImportFlow::setFilePicker(FilePicker picker) { flow().picker = std::move(picker); }
void IrImportFlow::setHookAdjuster(HookAdjuster adjust) { flow().adjust = std::move(adjust); }
IrManageView* IrImportFlow::view() { return flow().view.data(); }
Route* IrImportFlow::viewRoute() { return flow().viewRoute.data(); }
Route* IrImportFlow::progressRoute() { return flow().progressRoute.data(); }
IR_ImportTask* IrImportFlow::lastTask() { return flow().lastTask.data(); }

// The two route handles are captured by value, so the hooks keep to the dialogs of this run even
// if flow() later holds those of another one. Call this after the progress dialog has been opened,
// or closeDialogs and timedOut get a null handle for it.
IR_ImportTask::Hooks IrImportFlow::defaultHooks()
{
    IR_ImportTask::Hooks h;
    h.send = [](const QByteArray& payload) { return PresetLink::write(MessageAddress::irImport, payload); };
    h.convert = DeviceManager::instance().normalWavConverter();
    h.requestNames = [] { VNModelPresetControl::sharedInstance().requestUserIrNameList(); };
    const QPointer<Route> progress = flow().progressRoute;
    const QPointer<Route> view = flow().viewRoute;
    h.closeDialogs = [progress, view] { closeDialogs(progress, view); };
    // The run's questions and notices are the dialog factory's tip alerts:
    // leaving one without "OK" (Cancel, a tap outside) counts as Cancel.
    h.fileError = [](const QString& name, std::function<void()> skip, std::function<void()> stop) {
        // The first callback answers "OK" and goes on with the next file, the second answers
        // Cancel and ends the run. The flag they receive is not needed, since the callback itself
        // tells the choice.
        VNAlertWidget::getInstance().getTipAlert(
            nullptr, QStringLiteral("Import IR"), name + vnTr(QStringLiteral(" file error, will it continue?")),
            [skip](bool) { skip(); }, true, [stop](bool) { stop(); });
    };
    h.timedOut = [progress, view] {
        // However it is closed, the progress and IR dialogs close with it.
        const auto close = [progress, view](bool) { closeDialogs(progress, view); };
        VNAlertWidget::getInstance().getTipAlert(nullptr, QStringLiteral("Import IR"),
                                                 QStringLiteral("Data transfer timeout. Please try again."), close,
                                                 false, close);
    };
    h.succeeded = [] {
        VNAlertWidget::getInstance().getTipAlert(nullptr, QStringLiteral("Import IR"), QStringLiteral("Import Success"),
                                                 {}, false);
    };
    h.progress = [](double p, const QString& text) {
        // Progress is stored in the center rather than pushed into the dialog. The signals
        // connected in install() carry it to the ProgressState that the dialog shows, so the task
        // needs no pointer to a widget.
        auto* c = VNModelManagerCenter::sharedInstance();
        c->setIrImportProgress(p);
        c->setIrImportProgressText(text);
    };
    return h;
}

void IrImportFlow::install()
{
    // A second call would connect the progress signals again and make another ProgressState, so it
    // returns at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto* center = VNModelManagerCenter::sharedInstance();
    ir_list_controller::followCatalogue(center);
    // A list the center already holds is handed over now; an empty one is not, so it cannot wipe
    // what the controller has.
    if (!center->userIRList().isEmpty())
        ir_list_controller::registerIfMissing()->setIrList(center->userIRList());
    center->setIrImportStarter(&startTask);
    // One ProgressState, owned by the center, serves every import. It therefore still holds the
    // last run's values until start() resets them.
    auto* progress = new ProgressState(center);
    flow().progress = progress;
    QObject::connect(center, &VNModelManagerCenter::irImportProgressChanged, progress, &ProgressState::setProgress);
    QObject::connect(center, &VNModelManagerCenter::irImportProgressTextChanged, progress, &ProgressState::setText);
    VNKnobView::setImportIrSeam([](QWidget* context) { VNAlertWidget::getInstance().getIrManageView(context); });
    IREventBusRecv::instance();
}

// Each check returns early, and nothing is written to flow() until the IR dialog has been pushed,
// so a refused or cancelled pick leaves the stored paths, names and bytes as they were.
void IrImportFlow::start(QWidget* context)
{
    RouteHost* host = AppNavigator::host();
    if (!host)
        return;
    ir_list_controller* list = ir_list_controller::registerIfMissing();
    QStringList paths;
    // A path that ends in a slash, such as "/a/b/", has an empty file name and is dropped here
    // along with empty entries; the checks below can then rely on a name for each path.
    for (const QString& p : pickFiles(context))
        if (!p.isEmpty() && !QFileInfo(p).fileName().isEmpty())
            paths.append(p);
    if (paths.isEmpty())
        return;
    // A pipe or a device is named as such before its name is judged.
    if (!IrPickRules::firstSpecialFile(paths).isEmpty()) {
        VNAlertWidget::getInstance().namesLegal = false;
        warn(IrPickRules::notRegularText(), false);
        return;
    }
    QStringList names;
    for (const QString& p : std::as_const(paths))
        names.append(QFileInfo(p).fileName());

    // namesLegal is a flag on the shared alert widget, so it outlives this call. It turns true
    // only when every name has passed, and a failed read below takes it back.
    switch (IrPickRules::checkNames(names)) {
    case IrPickRules::Verdict::WrongType: {
        DialogHelper::textPromptDialog(nullptr, QString(), QStringLiteral("Wrong file type"));
        return;
    }
    case IrPickRules::Verdict::TooMany:
        warn(QStringLiteral("The number of files imported into IR cannot exceed 50"), false);
        return;
    case IrPickRules::Verdict::BadName:
        VNAlertWidget::getInstance().namesLegal = false;
        warn(QStringLiteral("The audio file name you selected contains unsupported characters. please try again."),
             true);
        return;
    case IrPickRules::Verdict::Ok:
        VNAlertWidget::getInstance().namesLegal = true;
        break;
    }
    QList<QByteArray> bytes;
    // Everything is read before the dialog opens, so an unreadable file is reported before the
    // user chooses slots. One failure drops the whole pick, not just that file.
    for (const QString& p : std::as_const(paths)) {
        IrPickRules::PickedFile f;
        const IrPickRules::ReadVerdict read = IrPickRules::readPicked(p, &f);
        if (read != IrPickRules::ReadVerdict::Ok) {
            VNAlertWidget::getInstance().namesLegal = false;
            if (read == IrPickRules::ReadVerdict::NotRegular)
                warn(IrPickRules::notRegularText(), false);
            else
                warn(QStringLiteral(
                         "The audio file name you selected contains unsupported characters. please try again."),
                     true);
            return;
        }
        bytes.append(f.bytes);  // an oversized file stays empty and fails at its turn
    }

    // The dialog opens only over a pick whose every name passed and whose every
    // file could be read.
    if (!VNAlertWidget::getInstance().namesLegal)
        return;
    // The dialog makes one row per entry here, so a row's index is the index into the IR list and
    // later the destination slot.
    QStringList slotNames;
    for (const VNUserIR& ir : list->irList())
        slotNames.append(ir.name);
    auto* view = new IrManageView(slotNames, int(paths.size()));
    Route::Options o;
    o.barrierDismissible = true;
    Route* route = host->push(view, o);
    view->growIn();
    // The import handler below reads the pick from flow() at the click instead of capturing it, so
    // all of this has to be set before control returns to the event loop.
    flow().view = view;
    flow().viewRoute = route;
    flow().paths = paths;
    flow().names = names;
    flow().bytes = bytes;
    // Closed is closed at once, whatever way, though the widgets go later.
    QObject::connect(route, &Route::closed, route, [] {
        flow().view = nullptr;
        flow().viewRoute = nullptr;
    });
    // The route is also the context object, so the connection goes when the route is deleted and
    // the lambda cannot be called with a dead pointer.
    QObject::connect(view, &IrManageView::cancelRequested, route, [host, route] { host->remove(route); });
    QObject::connect(view, &IrManageView::importRequested, route, [](const QList<int>& destinations) {
        FlowState& s = flow();
        auto* center = VNModelManagerCenter::sharedInstance();
        // Reset before the dialog opens, or it would first show the end of the previous run. With
        // three files the text starts as "0/3".
        center->setIrImportProgress(0.0);
        center->setIrImportProgressText(QStringLiteral("0/%1").arg(s.paths.size()));
        s.progressRoute = DialogHelper::linearProgressDialog({}, s.progress.data(),
                                                             vnTr(QStringLiteral("Import IR")) + QStringLiteral("..."));
        if (Route* progress = s.progressRoute.data())
            QObject::connect(progress, &Route::closed, progress, [] { flow().progressRoute = nullptr; });
        // This has to follow the opening of the progress dialog, because startTask() copies
        // progressRoute into the hooks that close it at the end.
        center->MODELMNAGE_StartIrImport(destinations, s.paths, s.bytes, s.names);
        // The picked bytes now belong to the run.
        s.bytes.clear();
    });
}
