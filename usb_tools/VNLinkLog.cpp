/*
 * Defines both categories with info as the lowest level enabled by default.
 */
#include "usb_tools/VNLinkLog.h"

Q_LOGGING_CATEGORY(lcLink, "kx264.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNative, "kx264.native", QtInfoMsg)
