#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class VNImportLocationPicker;
class VNPresetSaveWindow;
class VNRenameAlert;
class VNTipAlert;

// The factory of the preset list side's modal alerts. Every alert is a route
// inside the context's window (the root navigator when the context is null),
// comes back as its own handle, and is closed by that handle (`dismiss()`),
// its own buttons, or a tap on the overlay; never by "close the top route".
// Visible texts go through the text table. Each call returns null when there
// is no window to open on. Name fields follow PresetNameValidator (16
// characters, printable ASCII except "$" and "/"; a refused edit keeps the
// text as it was).
//
//   VNAlertWidget::getInstance().getTipAlert(this, "Delete", "Sure?", [](bool) { ... });
//   auto* w = VNAlertWidget::getInstance().getPresetSaveWindow(this, "Save As", name, 12, onSave);
//   w->present(this);
class VNAlertWidget {
public:
    using PlayChanged = std::function<void(bool)>;
    using DrumAlertHandler = std::function<void(QWidget* context, const QStringList& names, PlayChanged playChanged)>;

    static VNAlertWidget& getInstance();

    // Tip alert, shown at once: title, text, "Cancel" (unless cancelBut is false)
    // and "OK". OK closes it and calls onOk(true). Leaving it without OK (Cancel
    // or a tap outside) calls cancelChange(true) exactly once, when given.
    VNTipAlert* getTipAlert(QWidget* context, const QString& title, const QString& text,
                            std::function<void(bool)> onOk, bool cancelBut = true,
                            std::function<void(bool)> cancelChange = {});

    // The unsaved-changes question asked before a preset switch or an export:
    // the tip alert "Save" / "Previous patch has been changed, do you want to
    // save the patch?", shown at once. Its "Cancel" goes on without saving, so
    // only its buttons answer it (VNTipAlert::presentAnswerOnly): a tap beside
    // it or Escape leaves it open. OK calls onOk(true), Cancel cancelChange(true);
    // closed by its owner without an answer, `unanswered` runs.
    VNTipAlert* getSaveChangesAlert(QWidget* context, std::function<void(bool)> onOk,
                                    std::function<void(bool)> cancelChange, std::function<void()> unanswered = {});
    static const QString& saveChangesText();

    // Rename alert, shown at once: `label` beside a name field holding `current`.
    // OK with a non-empty name calls onOk(name) and closes; empty does nothing.
    VNRenameAlert* getReName(QWidget* context, const QString& label, const QString& title, const QString& current,
                             std::function<void(const QString&)> onOk);

    // "Save As", built but NOT shown: call present(context) on it. Offers place
    // `position` (0..299, shown as P01-1 ...) and `name`; Save with a non-empty
    // name calls onSave(position, name) and closes.
    VNPresetSaveWindow* getPresetSaveWindow(QWidget* context, const QString& title, const QString& name, int position,
                                            std::function<void(int position, const QString& name)> onSave);

    // Preset-import location picker, shown at once: 300 rows, `targets`
    // pre-checked, at most picked.size() checked. Import with equal counts calls
    // onDone(checked indexes, ascending); the picker stays open: the caller
    // dismisses it when the import ends (or it is cancelled by the user).
    VNImportLocationPicker* getImprtAlert(const QList<int>& targets, QWidget* context, const QStringList& picked,
                                          std::function<void(const QList<int>& locations)> onDone);

    // Set by the IR file picker: false once a picked name is refused or a file
    // cannot be read, true after each accepted name. The IR dialog opens only
    // over a pick that left it true.
    bool namesLegal = false;

    void showDrumAlert(QWidget* context, const QStringList& names, PlayChanged playChanged);
    // The drum pop-up (or a test) takes over showDrumAlert; an empty handler restores the default.
    void setDrumAlertHandler(DrumAlertHandler handler);

    // "Import IR": picks WAV files, checks them and opens the IR dialog.
    void getIrManageView(QWidget* context);
    // True when every name ends in ".wav" (any case) after its last ".".
    static bool checkFileLegality(const QStringList& names);

private:
    VNAlertWidget() = default;
    DrumAlertHandler m_drum;
};
