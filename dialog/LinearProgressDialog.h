#pragma once

#include "dialog/DialogFrame.h"
#include <QPointer>
#include <functional>

class ProgressState;

// Progress card: a status line and a bar, each following its holder. It never closes
// itself; each rebuild at progress 1.0 or more calls onDone.
class LinearProgressDialog : public DialogFrame {
    Q_OBJECT
public:
    LinearProgressDialog(const QString& title, ProgressState* state, std::function<void()> onDone,
                         QWidget* parent = nullptr);

    double shownProgress() const { return m_progress; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void rebuildBar(double p);

    QPointer<ProgressState> m_state;
    std::function<void()> m_onDone;
    QWidget* m_bar;
    double m_progress = 0;
};
