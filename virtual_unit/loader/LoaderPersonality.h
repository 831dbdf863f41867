#pragma once

// The unit's firmware update loader and boot loader (see UnitPersonality.h for
// the seam). Until they speak, both personalities ignore every message: the
// editor's soft-state poll goes unanswered, as from a unit without a loader.

#include <memory>

#include "UnitPersonality.h"

namespace vu {

std::unique_ptr<UnitPersonality> makeUpdateLoader(UnitHost& host, const VirtualUnitOptions& options);
std::unique_ptr<UnitPersonality> makeBootLoader(UnitHost& host, const VirtualUnitOptions& options);

}  // namespace vu
