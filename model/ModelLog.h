#pragma once

#include <QLoggingCategory>

// Debug lines of the preset model: every reply the dispatcher handles, the
// edits. Off unless QT_LOGGING_RULES asks for them ("kx264.model.debug=true");
// warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcModel)
