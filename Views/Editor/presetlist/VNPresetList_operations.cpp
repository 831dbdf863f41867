/*
 * Runs the row-menu operations, the longer ones as tasks: delete, style, import and export
 * register a task with the upload center, connect to its fired signal, put up the one shared
 * progress dialog and only then start the task. Rename, copy and paste act on the preset control
 * directly. A member pointer per kind of task names the current one, so signals from an earlier
 * task of that kind are ignored. An import first passes file checks, a question about IR files and
 * a location picker. Dialogs and tasks answer later, so their callbacks test a guarded pointer to
 * the list before using it.
 */
#include "Views/Editor/presetlist/VNPresetList.h"

#include <QFileInfo>
#include <algorithm>

#include "Views/Editor/presetlist/PresetBatchTasks.h"
#include "Views/Editor/presetlist/PresetListMenu.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Global/GlobalWidgets.h"
#include "dialog/DialogHelper.h"
#include "dialog/LoadingDialog.h"
#include "dialog/Toast.h"
#include "model/MessageAddress.h"
#include "model/files/VNPresetFileCodec.h"
#include "model/files/VNPresetFiles.h"
#include "model/files/VNUserFile.h"
#include "model/preset/PresetLayout.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPreset.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

// The operations behind the row menu: rename, copy and paste, delete, style,
// import of preset files and export to a folder.

namespace {
const QString kTimeout = QStringLiteral("Data transfer timeout. Please try again.");
const QString kUnsupported =
    QStringLiteral(" The patch name you entered contains unsupported characters. Please check and re-enter.");
// Prompts show this text as it is, with its trailing space; askSorted trims it before passing it
// to the tip dialog.
const QString kWrongFile = QStringLiteral(
    "Wrong patch file. Please check the patch file type or make sure this file is compatible with your device. ");
// A pipe or a device picked as a preset file, said as the firmware page says it.
const QString kNotRegular = VNUserFile::notRegularFileText() + QStringLiteral("Please choose the patch file again. ");

void toast(const QString& key) { ExToast::showToast(vnTr(key)); }
// A failure wears the warning sign, never the tick.
void failureToast(const QString& key) { ExToast::showErrorToast(vnTr(key)); }

// Takes the route off the host if both still exist and clears the caller's pointer in either case,
// so a second call does nothing. The pointer comes by reference for that reason.
void removeRoute(QPointer<Route>& route)
{
    if (Route* r = route.data())
        if (RouteHost* host = AppNavigator::host())
            host->remove(r);
    route = nullptr;
}
} // namespace

void VNPresetList::showProgress(const QString& title, const QString& text)
{
    // m_progressRoute holds one route only. Overwriting it while an earlier dialog is open would
    // leave that dialog on screen with nothing left here to remove it by.
    closeProgress();
    // The state object is shared by all operations, so the last one's value is cleared before the
    // new dialog shows it.
    m_progress->setProgress(0);
    m_progressRoute = GlobalWidgets::getInstance().getProgressAlert(this, vnTr(title), vnTr(text), m_progress);
}

void VNPresetList::closeProgress() { removeRoute(m_progressRoute); }

// After a time-out, entries changed ahead of the unit may be wrong: the unit's
// list is the truth.
void VNPresetList::afterTimeout() { m_control.startLoadPresetList(); }

// ---- Rename, copy, paste ----------------------------------------------------

void VNPresetList::renamePreset(int index)
{
    // The current name is read with at() to fill the dialog, which needs an index inside the list.
    if (index < 0 || index >= m_control.presetList.size())
        return;
    QPointer<VNPresetList> self(this);
    m_dialogs.rename(this, rowLabel(index), QStringLiteral("Rename"), m_control.presetList.at(index).name,
                     [self, index](const QString& t) {
                         if (!self)
                             return;
                         // An empty name ends the rename here, before the list or the unit is
                         // touched.
                         if (t.isEmpty()) {
                             failureToast(QStringLiteral("Rename Error"));
                             return;
                         }
                         // The list may have changed while the dialog was open, so the index is
                         // tested again before the entry is written. The entry takes its new name
                         // at once, which lets refreshList show it without waiting for the unit.
                         if (index < self->m_control.presetList.size())
                             self->m_control.presetList[index].name = t;
                         self->m_control.presetRename(index, t);
                         self->refreshList();
                         toast(QStringLiteral("Rename Success"));
                     });
}

void VNPresetList::copyPreset(int index)
{
    if (index < 0 || index >= m_control.presetList.size())
        return;
    // Nothing is copied yet: the position and the id are only noted, and the copying is done by
    // pastePreset. The id is what still identifies the preset after the list has been reordered.
    m_control.copiedPresetIndex = index;
    PresetListMenu::setCopiedId(m_control.presetList.at(index).id);
    toast(QStringLiteral("Copy Success"));
}

void VNPresetList::pastePreset(int index)
{
    // Tested here so that no question appears when there is nothing to copy, and again after the
    // answer, since the list may have changed in between.
    if (pasteSource() < 0)
        return;
    QPointer<VNPresetList> self(this);
    m_dialogs.tip(this, QStringLiteral("Copy"), QStringLiteral("Are you sure to overwrite the selected patch?"),
                  [self, index] {
                      if (!self)
                          return;
                      // The copied entry is found by its id, wherever it moved since.
                      const int source = self->pasteSource();
                      if (source < 0)
                          return;
                      // The target comes first and the source second. Swapped, the copied preset
                      // would be the one overwritten.
                      self->m_control.copyPreset(index, source);
                      self->refreshList();
                      toast(QStringLiteral("Paste Success"));
                      // The loaded preset may be the one just overwritten, so its data is
                      // requested again, 100 ms later by default. The index is read when the timer
                      // fires, so a switch made in that time is respected. With the list as
                      // context object, the timer's call is dropped if the list is destroyed
                      // first.
                      QTimer::singleShot(self->m_delays.pasteRequestMs, self, [self] {
                          if (self)
                              self->m_control.requestCurretPreset(self->m_control.index);
                      });
                  },
                  true, {});
}

// ---- Delete and style -------------------------------------------------------

void VNPresetList::deletePresets(const QList<int>& targets)
{
    QPointer<VNPresetList> self(this);
    // Nothing changes until the question is confirmed; the targets are captured by value, so a
    // selection changed meanwhile does not alter what is deleted.
    m_dialogs.tip(this, QStringLiteral("Delete"), QStringLiteral("Are you sure to clear the selected patch?"),
                  [self, targets] {
                      if (!self)
                          return;
                      // The style is emptied before the unit has deleted anything, and the two
                      // rebuilds below show that at once. If the task times out, followTask
                      // reloads the unit's own list, which replaces these early changes.
                      for (int t : targets)
                          if (t >= 0 && t < self->m_control.presetList.size())
                              self->m_control.presetList[t].patchType.clear();
                      self->rebuildGroups();
                      self->rebuild();
                      auto* task = VNModelUploadCenter::instance().addOperateTask(targets, VNModelOperate::kDelete, self);
                      self->m_deleteTask = task;
                      // Connected before startOperate, so that a signal emitted during the start
                      // is not missed.
                      connect(task, &VNModelOperate::fired, self, [self](VNModelOperate* t) {
                          // A later delete replaces m_deleteTask. Signals of the earlier task then
                          // no longer match and cannot close or move the newer task's progress
                          // dialog.
                          if (!self || t != self->m_deleteTask)
                              return;
                          // Running and timed-out states are dealt with inside followTask, so this
                          // branch is the good end alone. The current preset is requested again
                          // because it may have been among the deleted ones.
                          if (self->followTask(t)) {
                              self->m_control.requestCurretPreset(self->m_control.index);
                              self->m_progress->setProgress(0);
                              self->closeProgress();
                              self->refreshList();
                              toast(QStringLiteral("Finished"));
                              GlobalEventBus::instance().fire(
                                  VNMessageNoticeEvent(static_cast<int32_t>(MessageAddress::currentScene), 0, {}));
                          }
                      });
                      // The dialog has to be up before the start, because the first signal may
                      // already move its progress or close it.
                      self->showProgress(QStringLiteral("Delete Patch"), QStringLiteral("Deleting Patches, please wait..."));
                      task->startOperate();
                  },
                  true, {});
}

void VNPresetList::catePreset(const QList<int>& targets, int style)
{
    // The style is handed over as a name from the English list, not as a number: style 2 gives the
    // task the third entry. An index outside the list ends the call before a task exists.
    const QStringList stored = vn_functions::listName_en();
    if (style < 0 || style >= stored.size())
        return;
    auto* task = VNModelUploadCenter::instance().addOperateTask(targets, VNModelOperate::kStyle, this);
    // The style belongs to the task's input, so it is set before startOperate.
    task->extraStyle = stored.at(style);
    m_styleTask = task;
    QPointer<VNPresetList> self(this);
    connect(task, &VNModelOperate::fired, this, [self](VNModelOperate* t) {
        if (!self || t != self->m_styleTask)
            return;
        // The early return keeps a time-out from reaching the progress update at the end. Entries
        // may already carry the new style at this point, hence the reload from the unit.
        if (t->state == -1) {
            self->closeProgress();
            failureToast(kTimeout);
            self->afterTimeout();
            return;
        }
        if (t->state == 1) {
            self->closeProgress();
            toast(QStringLiteral("Finished"));
            self->rebuildGroups();
            self->rebuild();
        }
        self->m_progress->setProgress(t->percent());
    });
    showProgress(QStringLiteral("Style"), QStringLiteral("Setup in progress..."));
    task->startOperate();
    // Shows at once whatever the start has already changed in the list; the finished branch above
    // rebuilds once more when the unit is done.
    rebuildGroups();
    rebuild();
}

// ---- Import -----------------------------------------------------------------

int VNPresetList::checkFilePath(const QString& path)
{
    // The file is opened layer by layer: bounded read, decode, decompress, parse. The first layer
    // that fails gives -1, so callers cannot tell which one it was, and only a preset that parsed
    // completely is asked about user IRs.
    QByteArray text;
    if (VNUserFile::read(path, VNPresetFileCodec::kMaxFileBytes, &text) != vnfile::ReadStatus::Ok)
        return -1;
    const std::optional<QByteArray> compressed = VNPresetFileCodec::decode(text);
    // Decoding can succeed and still yield nothing, so an empty result is refused as well as a
    // missing one before decompress sees it.
    if (!compressed || compressed->isEmpty())
        return -1;
    const QByteArray stream = VNPresetFiles::decompress(*compressed);
    if (stream.isEmpty())
        return -1;
    // The file is judged by the layout current at this moment; under another layout the same file
    // may give another result.
    PresetLayout layout = UnitLayout::current();
    VNModelPreset preset(layout);
    if (preset.readData(stream, layout) != VNModelPreset::ParseResult::Ok)
        return -1;
    return preset.isUserIRPreset() ? -2 : 0;
}

void VNPresetList::importPresetPaths(int index)
{
    // The loading dialog covers the time the file chooser is open. The chooser returns its result
    // directly, so the dialog can be removed on the next line. Without a chooser the list is empty
    // and importChosen returns at once.
    m_loadingRoute = LoadingDialog::open();
    const QStringList chosen = m_dialogs.chooseFiles ? m_dialogs.chooseFiles(this) : QStringList();
    removeRoute(m_loadingRoute);
    importChosen(chosen, index);
}

void VNPresetList::importChosen(const QStringList& chosen, int index)
{
    if (chosen.isEmpty())
        return;
    // Its type is looked at before anything reads it or judges its name.
    for (const QString& path : chosen) {
        if (VNUserFile::isSpecialFile(path)) {
            m_dialogs.prompt(QStringLiteral("Warning"), kNotRegular, false);
            return;
        }
    }
    // Two flags, because the messages differ. This loop stops at the first file that fails, but
    // the name test after it covers every file and takes precedence. With a wrong file type first
    // and a badly named file second, refused is set, yet badName is set too and the message about
    // characters is shown.
    bool refused = false;
    bool unreadable = false;
    for (const QString& path : chosen) {
        const QString name = QFileInfo(path).fileName();
        if (VNModelPreset::checkFilePathisOldPresetVersion(path) == -2) {
            unreadable = true;
            break;
        }
        if (!PresetListRules::hasPresetExtension(name) || !VNModelPreset::checkData(path)) {
            refused = true;
            break;
        }
    }
    bool badName = false;
    for (const QString& path : chosen)
        badName = badName || PresetListRules::hasUnsupportedCharacters(QFileInfo(path).fileName());
    if (unreadable || badName) {
        m_dialogs.prompt(QStringLiteral("Warning"), kUnsupported, true);
        return;
    }
    if (refused) {
        m_dialogs.prompt(QStringLiteral("Warning"), kWrongFile, false);
        return;
    }
    QStringList paths;
    // Files whose name starts with a dot are left out without a message. They have been through
    // the checks above, though, so a bad one still stops the whole import.
    for (const QString& path : chosen)
        if (!QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            paths.append(path);
    if (paths.isEmpty())
        return;
    // Counted after the dot files are gone. Exactly kPresetCount files still pass and one more is
    // refused. The 300 in the text is written out, so it has to be kept in step with the constant.
    if (paths.size() > VNModelPresetControl::kPresetCount) {
        m_dialogs.prompt(QStringLiteral("Warning"),
                         QStringLiteral("The number of files imported into patch cannot exceed 300"), false);
        return;
    }
    QStringList plain;
    QStringList ir;
    for (const QString& path : paths) {
        // Old formats are recognised first: 2 goes to the files with user IRs, 1 to the plain
        // ones. Only -1 leads to the current-format check, whose 0 and -2 sort the same way. Files
        // giving 1, 2, and -1 followed by -2 end as one plain and two IR files; a file that
        // checkFilePath rates -1 lands in neither list.
        const int old = VNModelPreset::checkFilePathisOldPresetVersion(path);
        if (old == 2) {
            ir.append(path);
        } else if (old == 1) {
            plain.append(path);
        } else if (old == -1) {
            const int now = checkFilePath(path);
            if (now == 0)
                plain.append(path);
            else if (now == -2)
                ir.append(path);
        } else {
            break; // cannot read it now: the files so far go on
        }
    }
    askSorted(plain, ir, index);
}

void VNPresetList::askSorted(const QStringList& plain, const QStringList& ir, int index)
{
    // No file turned out usable, so a notice without a follow-up action ends the import.
    if (plain.isEmpty() && ir.isEmpty()) {
        m_dialogs.tip(this, QStringLiteral("Import Patch"), kWrongFile.trimmed(), {}, false, {});
        return;
    }
    if (ir.isEmpty()) {
        importFilePaths(plain, index);
        return;
    }
    QPointer<VNPresetList> self(this);
    const QString text = vnTr(QStringLiteral(
                             "The patches you selected contain 3rd party IR files, which won't be imported with the patches."))
        + vnTr(QStringLiteral("You need to import the IR files manually after importing patches, or the unit may be muted."));
    // Confirming imports both groups; the other answer imports the plain files alone. With two
    // plain files and one IR file that is three files or two, and with no plain file the second
    // answer imports nothing.
    m_dialogs.tip(this, QStringLiteral("Import Patch"), text,
                  [self, plain, ir, index] {
                      if (!self)
                          return;
                      QStringList all = plain + ir;
                      // Joining the groups puts the IR files last, so sorting by path mixes them
                      // back in: plain a and c with IR file b become a, b, c instead of a, c, b.
                      std::sort(all.begin(), all.end());
                      self->importFilePaths(all, index);
                  },
                  true,
                  [self, plain, index] {
                      if (self && !plain.isEmpty())
                          self->importFilePaths(plain, index);
                  });
}

void VNPresetList::importFilePaths(const QStringList& paths, int index)
{
    QPointer<VNPresetList> self(this);
    // The picker's route is kept so that startImport can remove it once the task has finished
    // well. After a time-out only the progress dialog is closed from here.
    m_pickerRoute = m_dialogs.importLocations(this, targetsFor(index), paths,
                                              [self, paths](const QList<int>& locations) {
                                                  // Each file needs one location. A list of any other
                                                  // length starts nothing.
                                                  if (!self || locations.size() != paths.size())
                                                      return;
                                                  self->showProgress(QStringLiteral("Importing patches, please wait..."),
                                                                     QStringLiteral("Import Patch Tip"));
                                                  // Going back to the event loop for importStartMs,
                                                  // 400 by default, lets the progress dialog be
                                                  // painted before the task begins.
                                                  QTimer::singleShot(self->m_delays.importStartMs, self,
                                                                     [self, locations, paths] {
                                                                         if (self)
                                                                             self->startImport(locations, paths);
                                                                     });
                                              });
}

void VNPresetList::startImport(const QList<int>& locations, const QStringList& paths)
{
    // The locations are the task's targets and the paths its extra input; the caller has made sure
    // that there are equally many.
    auto* task = VNModelUploadCenter::instance().addOperateTask(locations, VNModelOperate::kImport, this);
    task->extraPaths = paths;
    m_importTask = task;
    QPointer<VNPresetList> self(this);
    connect(task, &VNModelOperate::fired, this, [self](VNModelOperate* t) {
        if (!self || t != self->m_importTask)
            return;
        // True only at the good end. An import may have replaced the loaded preset, so its data is
        // requested again after the list has been refreshed.
        if (self->followTask(t)) {
            self->m_progress->setProgress(0);
            toast(QStringLiteral("Import finished. "));
            self->closeProgress();
            removeRoute(self->m_pickerRoute);
            self->refreshList();
            self->m_control.requestCurretPreset(self->m_control.index);
        }
    });
    task->startOperate();
}

// ---- Export -----------------------------------------------------------------

void VNPresetList::startExport(const QList<int>& targets)
{
    // The test looks at the loaded preset and not at the targets, so the question about saving can
    // appear even when that preset is not being exported.
    if (!currentChanged()) {
        startExportSon(targets);
        return;
    }
    QPointer<VNPresetList> self(this);
    m_dialogs.saveChanges(
        this,
        [self, targets] {
            if (!self)
                return;
            // Saved before the export starts, so that the export is not started ahead of the
            // edits. The other answers get empty callbacks, and nothing is exported from here on
            // them.
            self->saveCurrent();
            self->startExportSon(targets);
        },
        {}, {});
}

void VNPresetList::startExportSon(const QList<int>& targets)
{
    m_loadingRoute = LoadingDialog::open();
    const QString folder = m_dialogs.chooseFolder ? m_dialogs.chooseFolder(this) : QString();
    removeRoute(m_loadingRoute);
    // A cancelled chooser and a missing one both give an empty folder, and no task is created.
    if (folder.isEmpty())
        return;
    auto* task = VNModelUploadCenter::instance().addUploadTask(targets, this);
    task->folder = folder;
    m_exportTask = task;
    QPointer<VNPresetList> self(this);
    // The task hands over a callback and gets exactly one answer for each way out: true on
    // confirming, false on declining, and false when the list is already gone, so it is not left
    // without a reply.
    task->setAskUserIr([self](std::function<void(bool)> answer) {
        if (!self) {
            answer(false);
            return;
        }
        self->m_dialogs.tip(self, QStringLiteral("Export Patch"),
                            QStringLiteral("The patches you selected contain 3rd party IR files, which won't be exported."),
                            [answer] { answer(true); }, true, [answer] { answer(false); });
    });
    connect(task, &VNModelExport::fired, this, [self](VNModelExport* t) {
        if (!self || t != self->m_exportTask)
            return;
        // -1 is a time-out, 0 means still running, and any other state counts as finished. Unlike
        // the other tasks, a time-out here does not reload the list, because exporting changes no
        // entry.
        if (t->state == -1) {
            self->m_progress->setProgress(0);
            ExToast::showErrorToast(vnTr(kTimeout));
            self->closeProgress();
        } else if (t->state == 0) {
            self->m_progress->setProgress(t->percent());
        } else {
            self->m_progress->setProgress(0);
            self->closeProgress();
            const QString result = t->resultText();
            // A task can finish and still have failed to write some files, so failedWrites decides
            // between warning and tick. Without failures, an empty result text shows nothing at
            // all.
            if (t->failedWrites > 0)
                ExToast::showErrorToast(vnTr(result));
            else if (!result.isEmpty())
                toast(result);
        }
    });
    showProgress(QStringLiteral("Export Patch"), QStringLiteral("Exporting patches, please wait..."));
    task->startGetPresets();
}

// Shared by delete and import. False stands for both still running and timed out, and in both
// cases the caller has nothing more to do; the time-out has been reported and cleaned up here.
bool VNPresetList::followTask(VNModelOperate* t)
{
    if (t->state == -1) {
        m_progress->setProgress(0);
        closeProgress();
        failureToast(kTimeout);
        afterTimeout();
        return false;
    }
    if (t->state == 0) {
        m_progress->setProgress(t->percent());
        return false;
    }
    return true;
}
