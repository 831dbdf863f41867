#pragma once

// The small display pieces, one header to include them all.
#include "Widgets/controls/KeepAliveWrapper.h"
#include "Widgets/controls/VNGradientProgress.h"
#include "Widgets/controls/VNText.h"
#include "Widgets/controls/VNUnderLineListTile.h"
#include "Widgets/controls/VnDivider.h"
