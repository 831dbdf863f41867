#pragma once

#include <functional>

#include "Widgets/popups/ContextMenu.h"

// One entry of the preset row menu: a context menu entry that the preset
// list's tests and seams find by its own type.
class PresetMenuEntry : public ContextMenuEntry {
    Q_OBJECT
public:
    PresetMenuEntry(const QString& text, bool enabled, bool red, ContextMenu& menu, std::function<void()> action)
        : ContextMenuEntry(text, std::move(action), menu, enabled, red)
    {
        setObjectName(QStringLiteral("presetMenuEntry"));
    }
};

namespace PresetListMenu {
// The id of the entry last copied: Paste follows it wherever it moved.
int copiedId();
void setCopiedId(int id);
} // namespace PresetListMenu
