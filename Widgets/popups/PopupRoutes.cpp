/*
 * Searches the origin's whole window, nested children included; a null origin goes straight to the
 * navigator's host.
 */
#include "Widgets/popups/PopupRoutes.h"

#include <QWidget>

#include "provider/AppNavigator.h"
#include "vn_components_package/RouteHost.h"

RouteHost* popupHostFor(QWidget* origin)
{
    if (origin) {
        if (auto* host = origin->window()->findChild<RouteHost*>())
            return host;
    }
    return AppNavigator::host();
}
