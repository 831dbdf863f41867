#pragma once

#include <QLoggingCategory>

// Debug lines of the task runner. Off unless QT_LOGGING_RULES asks for them
// ("kx264.task.debug=true"); warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcTask)
