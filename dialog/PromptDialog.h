#pragma once

#include "dialog/DialogFrame.h"
#include <functional>

// Message prompt: title with close cross, message, "Cancel" (optional) and "OK".
class PromptDialog : public DialogFrame {
    Q_OBJECT
public:
    PromptDialog(const QString& message, const QString& title, std::function<void()> onOk, bool ifCancelBtn,
                 QWidget* parent = nullptr);
Q_SIGNALS:
    void closeRequested();
};
