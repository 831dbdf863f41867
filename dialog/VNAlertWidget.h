#pragma once

#include <QStringList>
#include <functional>

class QWidget;

// Opens the pop-ups of the preset list side. The drum pop-up is not built yet: until
// it installs its handler, showDrumAlert only shows a hint toast naming the current
// pattern, so the drum panel's label stays visibly wired and does nothing harmful.
class VNAlertWidget {
public:
    using PlayChanged = std::function<void(bool)>;
    using DrumAlertHandler = std::function<void(QWidget* context, const QStringList& names, PlayChanged playChanged)>;

    static VNAlertWidget& getInstance();

    void showDrumAlert(QWidget* context, const QStringList& names, PlayChanged playChanged);

    // The drum pop-up (or a test) takes over showDrumAlert; an empty handler restores the default.
    void setDrumAlertHandler(DrumAlertHandler handler);

private:
    VNAlertWidget() = default;
    DrumAlertHandler m_drum;
};
