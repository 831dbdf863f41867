#include "usb_tools/VNLinkLog.h"

Q_LOGGING_CATEGORY(lcLink, "kx264.link", QtInfoMsg)
