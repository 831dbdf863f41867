#include "Views/Editor/params/ModelNoteSlot.h"

#include <QEvent>

#include "Views/Editor/params/EditModelNoteVisibility.h"
#include "vn_components_package/AnimationTimeline.h"

ModelNoteSlot::ModelNoteSlot(EditModelNoteVisibility* note, QWidget* parent)
    : QWidget(parent)
    , m_note(note)
{
    setObjectName(QStringLiteral("modelNoteSlot"));
    m_note->setParent(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // After the panel has taken its frame (its own connections come first).
    connect(m_note->boxTimeline(), &AnimationTimeline::changed, this, &ModelNoteSlot::follow);
    follow();
}

int ModelNoteSlot::slotWidth() const
{
    const AnimationTimeline* box = m_note->boxTimeline();
    if (box->isRunning() || box->value() >= 1)
        return EditModelNoteVisibility::kOpenWidth;
    return EditModelNoteVisibility::kClosedSize;
}

void ModelNoteSlot::follow()
{
    const int w = slotWidth();
    if (minimumWidth() != w || maximumWidth() != w)
        setFixedWidth(w);
    // The panel keeps the size it sets itself; a panel open at rest fills the height.
    const int noteW = std::min(w, m_note->minimumWidth());
    const int noteH = m_note->maximumHeight() >= QWIDGETSIZE_MAX ? height() : m_note->minimumHeight();
    const QRect at(w - noteW, 0, noteW, noteH);
    if (m_note->geometry() != at)
        m_note->setGeometry(at);
}

bool ModelNoteSlot::event(QEvent* e)
{
    // The panel changed its size constraints.
    if (e->type() == QEvent::LayoutRequest)
        follow();
    return QWidget::event(e);
}

void ModelNoteSlot::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    follow();
}
