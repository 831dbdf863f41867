#pragma once

#include <QObject>
#include <QString>
#include <functional>

class Route;

// The observable holders a progress dialog follows.
class ProgressState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double progress() const { return m_progress; }
    QString text() const { return m_text; }
    void setProgress(double p);
    void setText(const QString& t);
Q_SIGNALS:
    void progressChanged(double p);
    void textChanged(const QString& t);

private:
    double m_progress = 0.0;
    QString m_text;
};

// The four standard dialogs, each opened on the root navigator. Every call returns
// as soon as the dialog is shown (its route, or null without a window).
class DialogHelper {
public:
    struct PromptOptions {
        bool barrierDismissible = true;
        bool ifCancelBtn = true;
        std::function<void()> onCancel;
    };

    static Route* textPromptDialog(std::function<void()> onOk, const QString& message, const QString& title,
                                   const PromptOptions& options);
    static Route* textPromptDialog(std::function<void()> onOk, const QString& message, const QString& title)
    {
        return textPromptDialog(std::move(onOk), message, title, PromptOptions());
    }
    static Route* deletePromptDialog(std::function<void()> onOk, const QString& message, const QString& title);
    // `current`: the name the field opens with, selected.
    static Route* sinlgeInputDialog(std::function<void(const QString&)> onOk, const QString& title,
                                    const QString& current = QString());
    static Route* linearProgressDialog(std::function<void()> onDone, ProgressState* state, const QString& title);
};
