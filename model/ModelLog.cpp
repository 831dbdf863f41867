/*
 * Defines the lcModel category; QtInfoMsg leaves its debug lines disabled by default.
 */
#include "model/ModelLog.h"

Q_LOGGING_CATEGORY(lcModel, "kx264.model", QtInfoMsg)
