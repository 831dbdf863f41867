/*
 * Maps each connection status to a fixed text.
 */
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

QString connectionStatusText(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::notConnected:
        return QStringLiteral("ConnectionStatus.notConnected");
    case ConnectionStatus::connecting:
        return QStringLiteral("ConnectionStatus.connecting");
    case ConnectionStatus::connected:
        return QStringLiteral("ConnectionStatus.connected");
    case ConnectionStatus::connected_Firmware:
        return QStringLiteral("ConnectionStatus.connected_Firmware");
    }
    // Reached only by a value outside the four enumerators, such as a cast integer; the caller
    // then gets a null string.
    return {};
}
