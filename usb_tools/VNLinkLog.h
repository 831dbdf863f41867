#pragma once

#include <QLoggingCategory>

// Debug lines of the device link: ports found, connection state, every
// message handed to the library. Off unless QT_LOGGING_RULES asks for them
// ("kx264.link.debug=true"); warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
