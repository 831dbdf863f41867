#pragma once

#include <QLoggingCategory>

// Debug lines of the pages: the connection page's start-up chain and state
// changes, window and dialog events, the update check. Off unless
// QT_LOGGING_RULES asks for them ("kx264.ui.debug=true"); warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
