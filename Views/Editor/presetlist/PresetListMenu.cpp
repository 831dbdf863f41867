/*
 * Holds the id of the last copied preset for the whole process, starting at -1.
 */
#include "Views/Editor/presetlist/PresetListMenu.h"

#include "vn_components_package/RouteHost.h"

namespace {
int g_copiedId = -1;
} // namespace

int PresetListMenu::copiedId() { return g_copiedId; }
void PresetListMenu::setCopiedId(int id) { g_copiedId = id; }
