#pragma once

#include <QLoggingCategory>

// Debug lines of the device link: ports found, connection state, every
// message handed to the library. Off unless QT_LOGGING_RULES asks for them
// ("kx264.link.debug=true"); warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
// The native library's own lines on standard output ("kx264.native.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcNative)
