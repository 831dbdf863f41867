#pragma once

#include <QStringList>
#include <functional>

class QWidget;

// Opens the pop-ups of the preset list side. showDrumAlert opens the drum pop-up
// (DrumAlert) unless a handler took it over.
class VNAlertWidget {
public:
    using PlayChanged = std::function<void(bool)>;
    using DrumAlertHandler = std::function<void(QWidget* context, const QStringList& names, PlayChanged playChanged)>;

    static VNAlertWidget& getInstance();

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
