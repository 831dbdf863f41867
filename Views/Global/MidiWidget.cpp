/*
 * Passes the base page the MIDI traffic and row builder.
 */
#include "Views/Global/MidiWidget.h"

MidiWidget::MidiWidget(QWidget* parent)
    : SettingsRowsPage(QStringLiteral("MidiWidget"), SettingsPageLogic::midiTraffic(), &SettingsPageLogic::midiRows, parent)
{
}
