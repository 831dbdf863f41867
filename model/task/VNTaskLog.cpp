/*
 * Defines lcTask with QtInfoMsg as its default threshold, which keeps debug lines quiet.
 */
#include "model/task/VNTaskLog.h"

Q_LOGGING_CATEGORY(lcTask, "kx264.task", QtInfoMsg)
