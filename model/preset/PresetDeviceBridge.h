#pragma once

#include "model/preset/VNModelPresetControl.h"

// Joins the preset model to the device link, the event bus and the effect
// catalogue: the road for requests and writes, the reply handler of VNDevice,
// the events the dispatcher fires, and the catalogue hooks. Installed once,
// when the controller is made; calling it again does nothing.
namespace PresetDeviceBridge {
void install(VNModelPresetControl &control);
// What the controller needs of the shared effect catalogue (installed by install).
VNModelPresetControl::CatalogueHooks catalogueHooks();
} // namespace PresetDeviceBridge
