/*
 * Defines the pages' logging category, enabled from info level upwards by default.
 */
#include "vn_components_package/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "kx264.ui", QtInfoMsg)
