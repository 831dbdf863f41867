/*
 * Shows the text and progress of a ProgressState on a card. Text changes go straight to the status
 * label, while progress goes through rebuildBar, which stores the value, repaints the strip and
 * reports completion. The constructor also calls rebuildBar once, so a state already at 1.0 runs
 * onDone during construction.
 */
#include "dialog/LinearProgressDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "dialog/DialogHelper.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"

namespace {

class ProgressBarStrip : public QWidget {
public:
    explicit ProgressBarStrip(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(12);
    }
    // Setting this does not repaint; the writer has to call update() as well.
    double value = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF3A3B43));
        // Bounded for drawing only: 1.2 fills the full width while shownProgress() still returns
        // 1.2.
        const double v = qBound(0.0, value, 1.0);
        p.fillRect(QRectF(0, 0, width() * v, height()), VNColors::app_main);
    }
};

}  // namespace

LinearProgressDialog::LinearProgressDialog(const QString& title, ProgressState* state,
                                           std::function<void()> onDone, QWidget* parent)
    : DialogFrame(450, vnTr(title), false, true, parent)
    , m_state(state)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("LinearProgressDialog"));
    auto* status = plainLabel(state ? state->text() : QString(), 14, VNColors::app_main, this);
    status->setObjectName(QStringLiteral("status"));
    body()->addWidget(status);
    body()->addSpacing(8);
    m_bar = new ProgressBarStrip(this);
    body()->addWidget(m_bar);
    // Without a state the card stays at an empty status and bar, and onDone does not run.
    if (state) {
        connect(state, &ProgressState::textChanged, status, &QLabel::setText);
        connect(state, &ProgressState::progressChanged, this, &LinearProgressDialog::rebuildBar);
        rebuildBar(state->progress());
    }
}

void LinearProgressDialog::rebuildBar(double p)
{
    m_progress = p;
    // The cast holds because the constructor stores nothing but a ProgressBarStrip in m_bar.
    static_cast<ProgressBarStrip*>(m_bar)->value = p;
    m_bar->update();
    if (p >= 1.0 && m_onDone)
        m_onDone();
}

void LinearProgressDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }
